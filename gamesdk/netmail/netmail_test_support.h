// The netmail tests' fixture: a netmail directory of its own and a league
// context naming it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "doorkit/testing/memory_link.h"
#include "gamesdk/netmail/netmail.h"
#include "platform/platform.h"

namespace netmail_test {

class NetmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests join file names to dir_ without adding a separator, so the path has to end in one.
    dir_ = plat::make_temp_directory(::testing::TempDir(), "netmail");
    ASSERT_FALSE(dir_.empty());
    ctx_ = NetmailContext{};
    std::snprintf(ctx_.netmail_dir, sizeof ctx_.netmail_dir, "%s", dir_.c_str());
    std::snprintf(ctx_.league_name, sizeof ctx_.league_name, "QEL_ZR League 001");
    // The point 4 makes a message carry an FMPT line; a test that wants none sets another address.
    std::snprintf(ctx_.own_address, sizeof ctx_.own_address, "2:250/10.4");
    std::snprintf(ctx_.from_name, sizeof ctx_.from_name, "QEL_ZR League 001");
    std::snprintf(ctx_.to_name, sizeof ctx_.to_name, "QEL_ZR League 001");
    od_test_begin(false);
  }
  void TearDown() override {
    od_test_end();
    plat::remove_tree(dir_);
  }
  // Binary mode keeps the NULs and carriage returns of a stored message as they are. A missing
  // file reads as an empty string.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // One byte is far less than a header, so such a file holds a number but has no subject. Reading
  // "x" back shows that nothing wrote over it.
  void touch(const std::string& name) { std::ofstream(dir_ + name) << "x"; }

  std::string dir_;
  NetmailContext ctx_;
  NetmailNumbers numbers_;  // what the job of a run knows of the numbers
};

// An empty address gives a node that no message can be composed for, which the failure tests use.
inline LeagueNode node(const char* address, int number) {
  LeagueNode n;
  std::snprintf(n.address, sizeof n.address, "%s", address);
  n.number = static_cast<int16_t>(number);
  std::snprintf(n.name, sizeof n.name, "BBS %d", number);
  return n;
}

}  // namespace netmail_test
