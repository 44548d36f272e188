// The floor of a changes-only renderer, for the benchmarks and the tests
// that hold the kit to it: the fewest bytes that could turn one screen an
// ANSI terminal shows into another.  Counted apart from the kit's renderer,
// so that the one does not grade itself:
//   - one byte a cell that looks different (kit::looks_same), painted in
//     turn; for each run of such cells the cheapest way there from where
//     the last one ended (printing over the cells between, ESC [ n C, CR,
//     BS, ESC [ n A/B, ESC [ r ; c H), and at the end the cheapest move to
//     the cursor;
//   - on each row, in place of that, an erase to the line's end (ESC [ K,
//     3 bytes) from any cell that wants a blank without blink, when it is
//     cheaper with the cells the erase leaves looking wrong painted after it;
//   - in place of all of it, a clear of the whole screen (ESC [ 2 J, 4
//     bytes) and the same from a blank screen, when that is cheaper;
//   - each attribute that a changed cell which is not blank, or the cursor
//     at the end, wants, set once at its cheapest (3 bytes for grey on
//     black, 4 for bright or blink alone, else 5 for one colour), and the
//     attribute of the start set again at the end when it is wanted there
//     and another was set.
// The kit's renderer never sends less (doorkit/screen_diff_test.cpp holds
// it to that on random screens).
#pragma once

#include <cstddef>

#include "doorkit/screen_model.h"

namespace kit {

// The whole floor.
size_t screen_change_floor(const ScreenModel& from, const ScreenModel& to);
// Its parts: the cells and the moves; the attributes.
size_t cell_move_floor(const ScreenModel& from, const ScreenModel& to);
size_t attribute_floor(const ScreenModel& from, const ScreenModel& to);
// The cells that look different.
size_t changed_cells(const ScreenModel& from, const ScreenModel& to);

}  // namespace kit
