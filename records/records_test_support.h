// A fresh game directory per test with a memory link, and helpers that write
// player files and league nodes, for the tests of the records, the league
// bulletins and the score menus.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/doorkit/opendoor.h"
#include "frame/game.h"
#include "frame/text.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_file.h"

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

class GameDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_rec_");
    ASSERT_FALSE(dir_.empty());
    saved_dir_ = game_dir;
    saved_rules_ = build_rules;
    saved_config_ = game_config;
    game_dir = dir_;
    build_rules = BuildRules::Windows;
    game_config = GameConfig{};
    current_day = 0;
    this_bbs_number = 0;
    netmail_context = NetmailContext{};
    std::strcpy(od_control.system_name, "Home Board");
    free_player_directory();
    od_test_begin(false);
  }
  void TearDown() override {
    od_test_end();
    free_player_directory();
    game_dir = saved_dir_;
    build_rules = saved_rules_;
    game_config = saved_config_;
    this_bbs_number = 0;
    netmail_context = NetmailContext{};
    std::memset(od_control.system_name, 0, sizeof od_control.system_name);
    current_day = 0;
    plat::remove_tree(dir_);
  }

  void write_players(const std::vector<PlayerRecord>& records) {
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
      PlayerRecord r = records[i];
      r.account = static_cast<int16_t>(i);
      uint8_t b[PLAYER_RECORD_SIZE];
      encode_player_record(r, b);
      bytes.append(reinterpret_cast<char*>(b), sizeof b);
    }
    write_file("PLAYER.DAT", bytes);
  }
  void write_file(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(nullptr, f) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string read_file(const std::string& name) {
    std::string bytes;
    if (std::FILE* f = std::fopen((dir_ + name).c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
    }
    return bytes;
  }
  bool exists(const std::string& name) { return plat::file_exists(dir_ + name); }
  void write_day(int16_t day) {
    char b[2] = {static_cast<char>(day & 0xFF), static_cast<char>((day >> 8) & 0xFF)};
    write_file("CURRENT.DAY", std::string(b, 2));
  }
  // Runs `job`; a job that ends the program (or runs out of keys) ends here.
  template <typename Job>
  int run(Job job) {
    try {
      job();
    } catch (const OdExitCalled& e) {
      return e.code;
    }
    return -1000;  // returned normally
  }

  std::string dir_, saved_dir_;
  BuildRules saved_rules_;
  GameConfig saved_config_;
};

}  // namespace records_test
