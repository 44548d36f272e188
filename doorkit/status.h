// The terminal layer's side of the local status line (status.cpp): what
// the output, the key input and a new link tell it.
#pragma once

namespace kit {

// After bytes went to the caller: the line is drawn again where the output
// covered or cleared it, or its text changed (a name typed, a minute gone),
// and row 25 is kept or given back as the line is switched on or off.
void statusline_after_output();
// F1 (the caller's information instead of the normal line, and back) and
// F10 (the line off, and on again) are the sysop's keys on the local
// console: true when `key` was one of them and has been acted on.
bool statusline_key(int key);
// How long a key wait may last before the line's minutes need drawing
// again; -1 when no line is shown.
int statusline_wait_ms();
// A new link: no line shown, nothing kept.
void statusline_reset();

}  // namespace kit
