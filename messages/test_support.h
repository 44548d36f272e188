// A fresh game directory per test, and small helpers for the message tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "platform/platform.h"
#include "tests/harness/unit_game_dir.h"

class GameDirTest : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    // The league message files are written under OUT, so it has to exist before a message is sent.
    // The path is joined without a separator, so dir_ must already end in one.
    plat::make_directory(dir_ + "OUT");
  }
};

#include <cstring>

#include "gamesdk/league_config.h"
#include "records/player_dat_test_support.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

// A game directory with players and a caller.
class MessagesTest : public GameDirTest {
 protected:
  // The record of the caller at the keyboard.
  PlayerRecord caller;

  void SetUp() override {
    GameDirTest::SetUp();
    // Players with home_bbs 1 are therefore local, while 3 and 4 are league destinations.
    run_site().bbs_number = 1;
    std::strcpy(od_control.system_name, "Home BBS");
    run_site().bbs_name = "Home BBS";
    add_node(1, "Home BBS");
    add_node(3, "Third BBS");
    add_node(4, "Fourth BBS");
    caller = PlayerRecord{};
    std::strcpy(caller.handle, "Caller");
    std::strcpy(caller.real_name, "Carl Caller");
    caller.home_bbs = 1;
    caller.account = 0;
  }
  // The name is copied unchecked, so it must fit node.name with its terminating zero.
  void add_node(int16_t number, const char* name) {
    LeagueNode node;
    node.number = number;
    std::strcpy(node.name, name);
    run_site().netmail.nodes.push_back(node);
  }
  // Writes the player's record at its account's place in PLAYER.DAT.
  void add_player(int16_t account, const char* handle, const char* real_name, int16_t bbs,
                  uint32_t wealth) {
    PlayerRecord record;
    // Defaults go in first so that the arguments below have the last word.
    join_defaults(&record);
    std::strcpy(record.handle, handle);
    std::strcpy(record.real_name, real_name);
    record.home_bbs = bbs;
    record.wealth = wealth;
    record.account = account;
    std::string file = read_file("PLAYER.DAT");
    // Account 3 starts at three record sizes. A shorter file is padded with zero bytes, so
    // accounts may be added in any order, and adding one again replaces its record. The account
    // must not be negative.
    size_t at = static_cast<size_t>(account) * PLAYER_RECORD_SIZE;
    if (file.size() < at + PLAYER_RECORD_SIZE) file.resize(at + PLAYER_RECORD_SIZE, '\0');
    file.replace(at, PLAYER_RECORD_SIZE, player_dat::record_bytes(record));
    write_file("PLAYER.DAT", file);
  }
};

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
inline size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
