// A fresh game directory per test, and small helpers for the message tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frame/doorkit/opendoor.h"
#include "frame/game.h"
#include "platform/platform.h"

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string parent = tmp && *tmp ? std::string(tmp) + "/" : "/tmp/";
    dir_ = plat::make_temp_directory(parent, "zrmsg");
    ASSERT_FALSE(dir_.empty());
    saved_dir_ = game_dir;
    game_dir = dir_;
    plat::make_directory(dir_ + "OUT");
  }
  void TearDown() override {
    od_test_end();
    game_dir = saved_dir_;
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
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  bool exists(const std::string& name) const { return plat::file_exists(dir_ + name); }

  std::string dir_;
  std::string saved_dir_;
};
