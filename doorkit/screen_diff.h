// The changes-only renderer: the bytes that take the caller's terminal from
// the screen it shows to the screen the kit's model holds, painting only the
// cells that look different.
//
// What a caller sees of a cell: its character in its colours, except that a
// blank, and a character in the colour of its own background, show nothing
// but the background (and, for a blank, the blink bit, which some terminals
// show as a bright background).  Two cells that look the same are the same
// to the renderer; the cursor and the attribute at the end are exact.
//
// Rules of what it sends, for the terminals that position the cursor:
//   - a cell that already looks right is not sent, unless printing it over
//     is cheaper than moving past it;
//   - a blank is sent in whatever attribute is set, when its background is
//     the one wanted;
//   - each move is the cheapest the terminal knows: ANSI ESC [ r ; c H, the
//     relative ESC [ n A/B/C/D, CR and BS; AVATAR ^V^H r c, ^V^C..^V^F, CR
//     and BS.  Never LF: the sysop's console turns it into a new line.  From
//     the scrolling region to a row below it (the local status line's) the
//     move is absolute, since a move down stops at the region's last row;
//   - a line is erased to its end (ANSI ESC [ K, AVATAR ^V^G) from the start
//     of a run of blanks without blink, and what stands after it is painted
//     again, when that is shorter;
//   - AVATAR sends a run of four or more equal cells as ^Y char count;
//   - clearing the whole screen first is tried too, and the shorter is kept.
// The result is checked: the bytes are fed to a copy of the terminal's
// screen, which must then look like the model in every cell and have its
// cursor and attribute.  A screen the renderer cannot reach is reported,
// never sent half right.
#pragma once

#include <string>

#include "doorkit/screen_model.h"

namespace kit {

struct ScreenDiff {
  std::string bytes;
  bool exact = false;            // the bytes give the wanted screen (checked)
  bool attribute_known = false;  // the terminal's attribute is known after them
};

// `shown` is what the caller's terminal holds (its attribute known or not),
// `wanted` what it should hold, its attribute included (set in full at the
// end when the terminal's is not known).
// `new_page`: the door cleared the screen for what it drew since, so the
// screen is cleared first and painted whole: a caller who asks for the
// screen again gets all of it, and the old page goes to the scrollback.
// Not for a model in the middle of an escape sequence or with a wrap
// pending (the caller sends what was drawn then).
ScreenDiff screen_diff(const ScreenModel& shown, bool shown_attribute_known, const ScreenModel& wanted,
                       bool avatar, bool new_page);

// The two cells look the same on the caller's screen.
bool looks_same(ModelCell a, ModelCell b);

// The character a terminal shows for a cell: the bytes a terminal would take
// as a command are shown as a blank.
unsigned char paintable_char(unsigned char ch, bool avatar);

}  // namespace kit
