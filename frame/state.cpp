/*
 * Resets the frame layer's shared state, handing the failure reactions down again before
 * run_state_reset runs.
 */
#include "frame/state.h"

#include "frame/call_log.h"
#include "frame/login.h"
#include "frame/run_state.h"
#include "frame/startup.h"

void frame_state_reset() {
  caller_record = PlayerRecord{};
  player_loaded = false;
  release_online_file();
  run_paths = StartupPaths{};
  call_log_reset();
  hand_down_failure_reactions();
  run_state_reset();
}
