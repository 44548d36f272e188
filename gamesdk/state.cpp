// The starting values here are the ones the definitions in
// gamesdk/league_config.cpp begin with.
#include "gamesdk/state.h"

#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/site.h"

void gamesdk_state_reset() {
  run_site() = Site{};
}
