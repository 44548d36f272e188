// The starting values here are the ones the definitions in
// gamesdk/league_config.cpp begin with.
#include "gamesdk/state.h"

#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/netmail/netmail.h"

void gamesdk_state_reset() {
  netmail_context = NetmailContext{};
  this_bbs_number = 0;
  use_wagon_wheel = false;
  bundle_forwards = false;
  check_for_dupes = true;
  league_keys.clear();
  netmail_forget_numbers();
}
