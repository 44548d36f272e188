/*
 * Clears the screens layer's state by zeroing its save area.
 */
#include "screens/state.h"

#include <cstring>

#include "screens/prompts.h"

void screens_state_reset() { std::memset(screen_save_area, 0, sizeof screen_save_area); }
