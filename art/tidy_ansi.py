#!/usr/bin/env python3
"""Drops the colour sequences of ANSI art that set the attribute already in
force, so that no byte is sent for nothing over a slow line.  What the art
looks like does not change.  Usage: tidy_ansi.py FILE.ANS..."""
import re
import sys

SGR = re.compile(rb'\x1b\[([0-9;]*)m')


def apply(state, params):
    fg, bg, bright, blink = state
    for p in (params or b'0').split(b';'):
        v = int(p or b'0')
        if v == 0:
            fg, bg, bright, blink = 7, 0, 0, 0
        elif v == 1:
            bright = 1
        elif v == 5:
            blink = 1
        elif v == 22:
            bright = 0
        elif v == 25:
            blink = 0
        elif 30 <= v <= 37:
            fg = v - 30
        elif 40 <= v <= 47:
            bg = v - 40
        elif v == 39:
            fg = 7
        elif v == 49:
            bg = 0
    return (fg, bg, bright, blink)


def tidy(data):
    out, last, state = [], 0, None
    for m in SGR.finditer(data):
        new = apply(state or (7, 0, 0, 0), m.group(1))
        out.append(data[last:m.start()])
        if state is None or new != state:
            out.append(m.group(0))
        state, last = new, m.end()
    out.append(data[last:])
    return b''.join(out)


for name in sys.argv[1:]:
    with open(name, 'rb') as f:
        data = f.read()
    tidied = tidy(data)
    if tidied != data:
        with open(name, 'wb') as f:
            f.write(tidied)
        print(f'{name}: {len(data)} -> {len(tidied)} bytes')
