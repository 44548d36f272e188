#!/usr/bin/env python3
"""Draws the game's default screens into art/ans/*.ANS (CP437 ANSI) and
art/asc/*.ASC (plain 7-bit text), CR LF line ends.

The screens are committed; run this again only to change them:
    python3 art/make_art.py

Each screen is drawn knowing what the game writes over it afterwards (see the
notes at each screen): rows the game fills are left empty, so nothing of the
art shows through the game's own text.  Rows are written one after another with
CR LF (no absolute cursor moves, no screen clear: the game clears first), never
past column 79 and never on row 25, so nothing wraps or scrolls.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- colours (PC attribute numbers) ------------------------------------
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)
ANSI_FG = [30, 34, 32, 36, 31, 35, 33, 37]

FULL, UPPER, LOWER = 0xDB, 0xDF, 0xDC
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
DOT = 0xFA

# ---- a 4 x 5 block font ------------------------------------------------
FONT_ROWS = {
    'A': ".##. #..# #### #..# #..#", 'B': "###. #..# ###. #..# ###.",
    'C': ".### #... #... #... .###", 'D': "###. #..# #..# #..# ###.",
    'E': "#### #... ###. #... ####", 'F': "#### #... ###. #... #...",
    'G': ".### #... #.## #..# .###", 'H': "#..# #..# #### #..# #..#",
    'I': "### .#. .#. .#. ###", 'J': "...# ...# ...# #..# .##.",
    'K': "#..# #.#. ##.. #.#. #..#", 'L': "#... #... #... #... ####",
    'M': "#...# ##.## #.#.# #...# #...#", 'N': "#..# ##.# #.## #..# #..#",
    'O': ".##. #..# #..# #..# .##.", 'P': "###. #..# ###. #... #...",
    'Q': ".##. #..# #..# #.#. .#.#", 'R': "###. #..# ###. #.#. #..#",
    'S': ".### #... .##. ...# ###.", 'T': "### .#. .#. .#. .#.",
    'U': "#..# #..# #..# #..# .##.", 'V': "#..# #..# #..# .##. .##.",
    'W': "#...# #...# #.#.# ##.## #...#", 'X': "#..# #..# .##. #..# #..#",
    'Y': "#.# #.# .#. .#. .#.", 'Z': "#### ...# .##. #... ####",
    '0': ".##. #.## ##.# #..# .##.", '1': ".#. ##. .#. .#. ###",
    '2': "###. ...# .##. #... ####", '3': "###. ...# .##. ...# ###.",
    '4': "#..# #..# #### ...# ...#", '5': "#### #... ###. ...# ###.",
    '6': ".##. #... ###. #..# .##.", '7': "#### ...# ..#. .#.. .#..",
    '8': ".##. #..# .##. #..# .##.", '9': ".##. #..# .### ...# .##.",
    ' ': ".. .. .. .. ..", '-': "... ... ### ... ...", "'": "# # . . .",
    '!': "# # # . #", '&': ".#.. #.#. .#.# #.#. .#.#", '?': "###. ...# .##. .... .#..",
}
FONT = {k: v.split() for k, v in FONT_ROWS.items()}


def font_width(text):
    return sum(len(FONT[c][0]) + 1 for c in text) - 1


class Canvas:
    """80 x 24 cells of (character, attribute); None is a cell the art leaves alone."""

    def __init__(self, rows=24):
        self.rows = rows
        self.cells = [[None] * 79 for _ in range(rows)]

    def put(self, row, col, ch, attr):
        if 1 <= row <= self.rows and 1 <= col <= 79:
            self.cells[row - 1][col - 1] = (ch if isinstance(ch, int) else ord(ch), attr)

    def text(self, row, col, s, fg, bg=BLACK):
        for i, ch in enumerate(s):
            self.put(row, col + i, ch, fg | (bg << 4))

    def centre(self, row, s, fg, bg=BLACK, left=1, right=79):
        self.text(row, left + (right - left + 1 - len(s)) // 2, s, fg, bg)

    def hline(self, row, left, right, ch, fg, bg=BLACK):
        for c in range(left, right + 1):
            self.put(row, c, ch, fg | (bg << 4))

    def fill(self, top, left, bottom, right, ch, fg, bg=BLACK):
        for r in range(top, bottom + 1):
            self.hline(r, left, right, ch, fg, bg)

    def box(self, top, left, bottom, right, fg, bg=BLACK, double=False):
        h, v, tl, tr, bl, br = ((0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC) if double else
                                (0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9))
        a = fg | (bg << 4)
        self.put(top, left, tl, a)
        self.put(top, right, tr, a)
        self.put(bottom, left, bl, a)
        self.put(bottom, right, br, a)
        for c in range(left + 1, right):
            self.put(top, c, h, a)
            self.put(bottom, c, h, a)
        for r in range(top + 1, bottom):
            self.put(r, left, v, a)
            self.put(r, right, v, a)

    def big(self, row, col, text, colours):
        """Block letters three rows tall (two pixel rows per text row, with half blocks).
        `colours` gives the colour of each letter in turn."""
        x = col
        for i, ch in enumerate(text):
            glyph = FONT[ch]
            fg = colours[i % len(colours)]
            w = len(glyph[0])
            for gy in range(0, 6, 2):
                for gx in range(w):
                    top = gy < 5 and glyph[gy][gx] == '#'
                    bottom = gy + 1 < 5 and glyph[gy + 1][gx] == '#'
                    ch_ = FULL if top and bottom else UPPER if top else LOWER if bottom else None
                    if ch_ is not None:
                        self.put(row + gy // 2, x + gx, ch_, fg)
            x += w + 1
        return x

    def big_centre(self, row, text, colours, left=1, right=79):
        return self.big(row, left + (right - left + 1 - font_width(text)) // 2, text, colours)

    def last_row(self):
        for r in range(self.rows, 0, -1):
            if any(c is not None for c in self.cells[r - 1]):
                return r
        return 0

    def ansi(self, rows=None, cursor_row=None):
        """The rows 1..rows as ANSI: colour changes only when needed, cells the
        art leaves alone skipped with cursor moves, each row ended by CR LF.
        With `cursor_row` the cursor is put back to column 1 of that row, for
        screens where the game writes beside the art."""
        rows = rows or self.last_row()
        out = bytearray()
        current = None

        def sgr(attr):
            fg, bg = attr & 15, (attr >> 4) & 7
            parts = ['0']
            if fg >= 8:
                parts.append('1')
            parts.append(str(ANSI_FG[fg & 7]))
            if bg:
                parts.append(str(40 + [0, 4, 2, 6, 1, 5, 3, 7][bg]))
            return ('\x1b[' + ';'.join(parts) + 'm').encode()

        for r in range(rows):
            line = self.cells[r]
            skip = 0
            for cell in line:
                if cell is None or (cell[0] == 32 and (cell[1] >> 4) == 0):
                    skip += 1
                    continue
                if skip > 3:
                    out += b'\x1b[%dC' % skip
                elif skip:
                    if current is not None and (current >> 4) != 0:
                        out += sgr(7)  # blanks over a background colour would show it
                        current = 7
                    out += b' ' * skip
                skip = 0
                ch, attr = cell
                if attr != current:
                    out += sgr(attr)
                    current = attr
                out.append(ch)
            if current is not None and (current >> 4) != 0:
                out += b'\x1b[0m'
                current = None
            out += b'\r\n'
        out += b'\x1b[0m'
        if cursor_row:
            out += b'\x1b[%d;1H' % cursor_row
        return bytes(out)


def write(name, ansi_bytes, ascii_lines):
    os.makedirs(os.path.join(HERE, 'ans'), exist_ok=True)
    os.makedirs(os.path.join(HERE, 'asc'), exist_ok=True)
    with open(os.path.join(HERE, 'ans', name + '.ANS'), 'wb') as f:
        f.write(ansi_bytes)
    text = ''.join(line.rstrip() + '\r\n' for line in ascii_lines)
    for ch in text:
        assert ch == '\r' or ch == '\n' or 32 <= ord(ch) < 127, (name, ch)
    for line in ascii_lines:
        assert len(line.rstrip()) <= 79, (name, line)
    with open(os.path.join(HERE, 'asc', name + '.ASC'), 'wb') as f:
        f.write(text.encode('ascii'))


# ---- shared pieces -----------------------------------------------------
PIECE_COLOURS = [LRED, LGREEN, YELLOW, LBLUE]


def pieces_row(c, row, col, count=4, gap=2):
    """Four coloured pieces, one per player colour."""
    for i in range(count):
        c.put(row, col + i * gap, 0xFE, PIECE_COLOURS[i % 4])


def die(c, top, left, spots, fg=WHITE, bg=BLUE):
    """A die three rows by five columns."""
    faces = {1: [(1, 2)], 2: [(0, 0), (2, 4)], 3: [(0, 0), (1, 2), (2, 4)],
             4: [(0, 0), (0, 4), (2, 0), (2, 4)], 5: [(0, 0), (0, 4), (1, 2), (2, 0), (2, 4)],
             6: [(0, 0), (0, 2), (0, 4), (2, 0), (2, 2), (2, 4)]}
    c.fill(top, left, top + 2, left + 4, ' ', fg, bg)
    for dy, dx in faces[spots]:
        c.put(top + dy, left + dx, 0xFE, fg | (bg << 4))


def banner_bar(c, row, left=1, right=79, label=' Tournament Zarlo '):
    """A shaded bar with the game's name in the middle."""
    for col in range(left, right + 1):
        d = min(col - left, right - col)
        ch = LIGHT if d < 6 else MEDIUM if d < 14 else DARK if d < 22 else FULL
        c.put(row, col, ch, BLUE)
    c.centre(row, label, WHITE, BLUE, left, right)


def header(title, subtitle, colours=(LCYAN, CYAN)):
    """The five-row header of the listings: a bar, the title in block letters,
    a rule with the subtitle.  The game's column headings follow on row 6."""
    c = Canvas()
    banner_bar(c, 1)
    c.big_centre(2, title, list(colours))
    c.hline(5, 1, 79, 0xC4, BLUE)
    if subtitle:
        c.centre(5, ' ' + subtitle + ' ', LBLUE)
    if font_width(title) <= 60:  # the four colours either side, where they fit
        for i, col in enumerate((2, 4, 6, 8)):
            c.put(3, col, 0xFE, PIECE_COLOURS[i])
            c.put(3, 80 - col, 0xFE, PIECE_COLOURS[3 - i])
    return c


def ascii_banner(title):
    """The plain form's header: the game's name over a rule, then the title."""
    return ["=" * 79, ("TOURNAMENT ZARLO  --  " + title).center(79).rstrip(), "=" * 79]


# ---- the screens -------------------------------------------------------

def qel_1():
    # Login and joining.  The game then draws its own box from column 5 row 8
    # to column 75 row 13 and writes its texts inside (rows 9 to 13); rows 8
    # to 13 stay empty here.  Plain terminals get the text below the art.
    c = Canvas()
    banner_bar(c, 1, label=' Welcome to the Tournament ')
    c.big_centre(2, 'ZARLO', [LRED, LGREEN, YELLOW, LBLUE, LCYAN])
    c.centre(5, 'A race of four colours around the board', LCYAN)
    c.centre(6, 'Captures and wins make you rich  ' + chr(0xFA) + '  the richest player wins', CYAN)
    c.hline(15, 5, 75, 0xC4, BLUE)
    die(c, 17, 10, 6)
    die(c, 17, 66, 1)
    for i in range(4):
        c.text(17 + (i % 2) * 2, 19 + (i // 2) * 39, chr(0xFE) * 4, PIECE_COLOURS[i])
    c.centre(17, 'Roll a 1 or a 6', WHITE, BLACK, 30, 50)
    c.centre(18, 'to bring a piece out', CYAN, BLACK, 30, 50)
    c.centre(19, 'and race it home.', CYAN, BLACK, 30, 50)
    c.hline(21, 5, 75, 0xC4, BLUE)
    return c.ansi(21), ascii_banner('WELCOME') + [
        "  A race of four colours around the board.",
        "  Captures and wins make you rich; the richest player wins.", ""]


def qel_3():
    # The competing BBSs: the game then lists them two to a row (up to 12 rows
    # a page) below the header.
    c = header('COMPETING BBS', 'the BBSs of the Inter-BBS League')
    return c.ansi(5), ascii_banner('COMPETING BBSs') + [""]


def qel_4():
    # All players: headings, a rule and 15 rows follow.
    c = header('ALL PLAYERS', 'every player in this tournament, richest first')
    return c.ansi(5), ascii_banner('ALL PLAYERS')


def qel_10():
    # The players of one BBS.
    c = header('BBS SCORES', 'the players of one BBS, richest first')
    return c.ansi(5), ascii_banner('BBS SCORES')


def qel_12():
    # The league's top 15 players.
    c = header('TOP 15', 'the richest players on all the BBSs of the league', (YELLOW, BROWN))
    return c.ansi(5), ascii_banner('INTER-BBS TOP 15')


def qel_13():
    # The participating BBSs, ranked.
    c = header('BBS RANKS', 'the participating BBSs, ranked by wealth')
    return c.ansi(5), ascii_banner('PARTICIPATING BBSs')


def qel_6():
    # The score menu: on ANSI terminals the game prints a blank line and then
    # its menu (about 12 rows, text up to column 61) below the header; the
    # right-hand column from 66 on is decoration on those rows.
    c = header('SCORES', 'the scores of this tournament and the last one', (YELLOW, BROWN))
    c.hline(6, 1, 79, ' ', GREY)
    for i, r in enumerate(range(7, 19, 4)):
        die(c, r, 70, [6, 5, 1][i], WHITE, [RED, GREEN, BLUE][i])
    return c.ansi(18, cursor_row=6), ascii_banner('SCORES') + [""]


def qel_14():
    # Composing a message: the game asks in windows on rows 10 to 13, then
    # writes "To: ..." at row 7 column 7 and draws the editor's box from row 9
    # to row 23.  Only rows 1 to 6 are art.
    c = header('SEND MAIL', 'a message to a player here or anywhere in the league')
    c.hline(6, 1, 79, ' ', GREY)
    return c.ansi(5), ascii_banner('SEND A MESSAGE')


def qel_15():
    # Reading a message: the game writes "From: ..." at row 6 column 7 and the
    # text from row 8 on.
    c = header('MAIL', 'a message for you')
    return c.ansi(5), ascii_banner('YOUR MAIL')


def qel_keys():
    # Sent by new_page on RIP terminals only (before the game's two blank
    # lines): the keys of the board game, on one row.
    c = Canvas()
    keys = [('1-4', 'move a piece'), ('S', 'skip the turn'), ('R', 'redraw'), ('Q', 'quit or save')]
    col = 3
    for key, what in keys:
        c.text(1, col, key, LCYAN)
        col += len(key) + 1
        c.text(1, col, what, LBLUE)
        col += len(what) + 4
    return c.ansi(1)[:-len(b'\r\n\x1b[0m')] + b'\x1b[0m', [
        "  1-4 move a piece    S skip the turn    R redraw    Q quit or save"]


def qel_zr_1():
    # The main menu: the game puts the cursor on row 1 and writes the title,
    # a blank row, its items on rows 3 to 8, the Q)uit line with the BBS name
    # on row 10 and "Which:" on row 12, all from column 1 to at most column 55.
    # So rows 1 to 12 hold art only from column 58 on; rows 14 to 23 are free.
    c = Canvas()
    # a little cross-shaped board on the right
    c.box(1, 58, 12, 78, BLUE, BLACK, double=True)
    c.centre(1, ' Z A R L O ', LCYAN, BLACK, 58, 78)
    for r in range(2, 12):
        c.hline(r, 59, 77, ' ', GREY)
    for r in range(2, 12):
        for col in range(59, 78):
            in_v = 66 <= col <= 70
            in_h = 5 <= r <= 8
            if in_v or in_h:
                c.put(r, col, DOT, DGREY)
    for r in range(5, 9):
        for col in range(66, 71):
            c.put(r, col, MEDIUM, BLUE)
    # the four colours' home corners
    corners = [(2, 60, LRED), (2, 73, LGREEN), (10, 73, YELLOW), (10, 60, LBLUE)]
    for r, col, fg in corners:
        c.text(r, col, chr(0xFE) + ' ' + chr(0xFE), fg)
        c.text(r + 1, col, chr(0xFE) + ' ' + chr(0xFE), fg)
    die(c, 6, 60, 6, WHITE, RED)
    c.put(4, 68, 0xFE, LGREEN)
    c.put(9, 68, 0xFE, LRED)
    c.put(7, 75, 0xFE, YELLOW)

    # the name in big letters below the menu
    banner_bar(c, 14, label=' The Inter-BBS Board Game Tournament ')
    c.big_centre(16, 'TOURNAMENT', [LCYAN, CYAN])
    c.big_centre(19, 'ZARLO', [LRED, LGREEN, YELLOW, LBLUE, LCYAN])
    c.hline(23, 1, 79, 0xC4, BLUE)
    c.centre(23, ' roll ' + chr(0xFA) + ' race ' + chr(0xFA) + ' capture ' + chr(0xFA) + ' win ', LBLUE)
    return c.ansi(23), ["-" * 79, "TOURNAMENT ZARLO".center(79).rstrip(),
                        "The Inter-BBS Board Game Tournament".center(79).rstrip(), "-" * 79]


def qel_zr_7():
    # The rules: on ANSI terminals the game prints two blank lines after the
    # art and then its three settings lines (length, current day, maximum
    # games a day) and the "Press any key" prompt.
    c = Canvas()
    banner_bar(c, 1)
    c.big_centre(2, 'THE RULES', [LCYAN, CYAN])
    c.hline(5, 1, 79, 0xC4, BLUE)
    rules = [
        ("Your wealth", " is your score: every piece you capture adds $25 and"),
        ("", "every game you win adds $100."),
        ("Each game", " is you against three computer players, one colour each."),
        ("A 1 or a 6", " brings a piece out of the start; a 6 rolls again."),
        ("Landing", " on another colour's piece sends it back to its start."),
        ("Games a day", " are limited; a saved game counts again when continued."),
        ("When the last day", " has passed, the richest player wins and a new"),
        ("", "tournament begins."),
    ]
    r = 6
    for bold, rest in rules:
        if bold:
            c.put(r, 4, 0xFE, PIECE_COLOURS[(r - 6) % 4])
        c.text(r, 6, bold, WHITE)
        c.text(r, 6 + len(bold), rest, CYAN)
        r += 1
    c.hline(r, 1, 79, 0xC4, BLUE)
    c.text(r + 1, 4, "The following are in effect for this Tournament:", LCYAN)
    ascii_rules = ascii_banner('THE RULES') + [
        "  Your wealth is your score: every piece you capture adds $25 and",
        "  every game you win adds $100.",
        "  Each game is you against three computer players, one colour each.",
        "  A 1 or a 6 brings a piece out of the start; a 6 rolls again.",
        "  Landing on another colour's piece sends it back to its start.",
        "  Games a day are limited; a saved game counts again when continued.",
        "  When the last day has passed, the richest player wins and a new",
        "  tournament begins.",
        ""]
    return c.ansi(r + 1), ascii_rules


def qel_zr_8():
    # Goodbye: on ANSI terminals the game writes "Press any key" on row 10
    # (blanks from column 1, the prompt in columns 26 to 54); row 10 stays
    # empty.  Plain terminals get two blank lines and a short pause.
    c = Canvas()
    banner_bar(c, 1, label=' Thanks for playing ')
    c.big_centre(3, 'GOOD GAME!', [LRED, LGREEN, YELLOW, LBLUE])
    c.centre(7, 'Your wealth is saved.  Come back tomorrow for more games', LCYAN)
    c.centre(8, 'and climb the tournament listings.', CYAN)
    c.hline(12, 1, 79, 0xC4, BLUE)
    for i in range(6):
        die(c, 14, 9 + i * 11, i + 1, WHITE, [RED, GREEN, BROWN, BLUE, MAGENTA, CYAN][i])
    c.centre(18, 'Tournament Zarlo', WHITE)
    c.hline(19, 1, 79, 0xC4, BLUE)
    return c.ansi(19), ascii_banner('GOOD GAME!') + [
        "  Your wealth is saved.  Come back tomorrow for more games",
        "  and climb the tournament listings."]


def qel_zr_9():
    # The information menu: on ANSI terminals the game prints a blank line,
    # then its five menu rows (text up to about column 45) and "Which [Q]:".
    c = header('INFORMATION', 'about the game, its instructions and the rules')
    for i, r in enumerate((7, 11)):
        die(c, r, 70, [3, 4][i], WHITE, [BLUE, RED][i])
    return c.ansi(13, cursor_row=6), ascii_banner('INFORMATION') + [""]


SCREENS = {
    'QEL_1': qel_1, 'QEL_3': qel_3, 'QEL_4': qel_4, 'QEL_6': qel_6, 'QEL_10': qel_10,
    'QEL_12': qel_12, 'QEL_13': qel_13, 'QEL_14': qel_14, 'QEL_15': qel_15,
    'QEL_KEYS': qel_keys, 'QEL_ZR_1': qel_zr_1, 'QEL_ZR_7': qel_zr_7, 'QEL_ZR_8': qel_zr_8,
    'QEL_ZR_9': qel_zr_9,
}

if __name__ == '__main__':
    for name, draw in SCREENS.items():
        ansi, text = draw()
        write(name, ansi, text)
    print('wrote', len(SCREENS), 'screens')
