// A fresh game directory for one unit test, on the kit's memory link.  All of
// the program's state (reset_program_state) is as at the program's start for
// every test and again afterwards, so tests never see each other's leftovers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/program_state.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_file.h"

class UnitGameDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_unit_");
    ASSERT_FALSE(dir_.empty());
    clear_shared_state();
    game_dir = dir_;
    build_rules = BuildRules::Windows;  // no real pauses
    od_test_begin(false);
    od_control.before_exit = nullptr;
  }
  void TearDown() override {
    od_test_end();
    clear_shared_state();
    plat::remove_tree(dir_);
  }

  std::string read_file(const std::string& name) const {
    std::string bytes;
    if (std::FILE* f = std::fopen((dir_ + name).c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
    }
    return bytes;
  }
  void write_file(const std::string& name, const std::string& bytes) const {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  bool exists(const std::string& name) const { return plat::file_exists(dir_ + name); }

  // Runs `job`; a job that ends the program (or runs out of keys) ends here
  // with its exit code.  -1000 when it returned normally.
  template <typename Job>
  int run(Job job) {
    try {
      job();
    } catch (const OdExitCalled& e) {
      return e.code;
    }
    return -1000;
  }

  std::string dir_;  // ends in "/"

 private:
  static void clear_shared_state() {
    reset_program_state();
    std::memset(od_control.system_name, 0, sizeof od_control.system_name);
  }
};
