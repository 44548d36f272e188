// A fresh game directory per test with a memory link, and helpers that write
// player files and league nodes, for the tests of the records, the league
// bulletins and the score menus.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_file.h"
#include "tests/harness/unit_game_dir.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace records_test {

inline PlayerRecord player(const char* handle, uint32_t wealth, int16_t home = 1) {
  PlayerRecord r;
  copy_field(r.handle, sizeof r.handle, handle);
  std::snprintf(r.real_name, sizeof r.real_name, "Real %s", handle);
  r.wealth = wealth;
  r.home_bbs = home;
  return r;
}

inline LeagueNode node(int16_t number, const char* name, const char* address = "1:1/1") {
  LeagueNode n;
  n.number = number;
  copy_field(n.name, sizeof n.name, name);
  copy_field(n.address, sizeof n.address, address);
  return n;
}

// How often `needle` occurs in `text`.
inline int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

class GameDir : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    std::strcpy(od_control.system_name, "Home Board");
    run_site().bbs_name = "Home Board";
  }

  void write_players(const std::vector<PlayerRecord>& records) {
    write_file("PLAYER.DAT", player_dat::numbered_file_bytes(records));
  }
  void write_day(int16_t day) {
    std::string b;
    append_le16(&b, day);
    write_file("CURRENT.DAY", b);
  }
};

}  // namespace records_test
