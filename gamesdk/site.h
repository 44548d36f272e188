// This BBS as one run knows it: the sysop's settings of QEL_ZR.CFG and the
// league of INTERBBS.CFG, each fact held once.  A run reads them into one
// Site at its start (frame/); every layer below is handed the Site, or the
// Job that holds it, and reads its facts from there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"

struct Site {
  // QEL_ZR.CFG, with the Max_Games and Length that INTERBBS.CFG may set.
  GameConfig config;
  // The netmail writer's settings, made from `config`, and the league's
  // node list from INTERBBS.CFG, in file order.
  NetmailContext netmail;
  int16_t bbs_number = 0;        // this BBS's league number; 0: no league
  bool wagon_wheel = false;      // Use_Wagon_Wheel
  // Bundle_Forwards: a hub sends what one run forwards to each destination
  // as one bundle (league/package_bundle.h); off by default, since older
  // builds refuse bundles.
  bool bundle_forwards = false;
  bool check_for_dupes = true;   // Check_For_Dupes
  // The LinkKey and LinkNextKey lines, in file order.  A league that lists
  // one is a signed league.
  std::vector<ListedKey> keys;
  // This BBS's name, as the kit knows it (the drop file or SystemName).
  std::string bbs_name;

  const LeagueNode* node_by_address(const char* address) const;
  const LeagueNode* node_by_number(int number) const;
  bool is_signed() const { return !keys.empty(); }
  // The usable LinkKey listed for BBS `number`, or nullptr.
  const PublicKey* key_of(int number) const;
};
