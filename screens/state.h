// The screens layer's share of the program-wide state, and its one reset.
//
// What it holds (declared beside the code that owns it):
//   screen_save_area   the one whole-screen save area        screens/prompts.h
#pragma once

// Empties the save area, as it is when the program starts.
void screens_state_reset();
