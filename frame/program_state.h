// All of the program's state that lives for the whole run, put back in one
// step.  Every layer owns its share and has one reset for it (core/state.h,
// screens/state.h, gamesdk/state.h, records/state.h, board/state.h,
// messages/state.h, league/state.h, frame/state.h); a new piece of state goes
// into its layer's reset and never into a caller's own list.  The door kit
// keeps its own and is put back by od_test_begin and od_test_end.
#pragma once

// The state as the program starts, for tests that run many calls in one
// process.  Lower layers first, so a higher reset that calls into a lower
// layer finds it clean.
void reset_program_state();
