// The starting values here are the ones the definitions in core/game.cpp
// and core/shared_file.cpp begin with; a new piece of core state is added to
// both places.
#include "core/state.h"

#include "core/game.h"
#include "core/shared_file.h"

void core_state_reset() {
  build_rules = BuildRules::Dos;
  game_dir = "./";
  set_open_attempt_hook(nullptr);
  set_collision_wait_ms(COLLISION_WAIT_MS);
}
