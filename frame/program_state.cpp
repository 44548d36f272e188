/*
 * Calls six layers' own resets one after the other, from core up to frame, holding no state
 * itself.
 */
#include "frame/program_state.h"

#include "board/state.h"
#include "core/state.h"
#include "frame/state.h"
#include "messages/state.h"
#include "records/state.h"
#include "screens/state.h"

void reset_program_state() {
  core_state_reset();
  screens_state_reset();
  records_state_reset();
  board_state_reset();
  messages_state_reset();
  frame_state_reset();
}
