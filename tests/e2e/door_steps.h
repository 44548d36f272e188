// Steps of a scripted call that several end-to-end tests take: wait for a
// text, then press keys; join as a new player; leave the door from its main
// menu; and the record a call left in PLAYER.DAT.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "records/player_dat_test_support.h"
#include "tests/harness/harness.h"

namespace harness {

constexpr const char* kMenuPrompt = "Which:";

// Waits for `text` on the caller's screen (the test fails with the screen if
// it never comes), then sends `keys`.
#define STEP(caller, text, keys)                                                   \
  do {                                                                             \
    ASSERT_TRUE((caller).wait_for_text(text)) << "waiting for " << (text) << "\n" \
                                              << (caller).screen_dump();          \
    (caller).send(keys);                                                           \
  } while (0)

// The join dialogue of a new caller: yes to joining, `handle`, no
// instructions.
inline void join_as(ScriptedCaller& caller, const char* handle) {
  ASSERT_TRUE(caller.wait_for_text("Would you like to join")) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.screen_dump();
  caller.send_line(handle);
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.screen_dump();
  caller.send("N");
}

// The record at `account` of the game directory's PLAYER.DAT.
inline PlayerRecord player_at(const GameDir& dir, int account) {
  return player_dat::record_at(dir.player_dat(), account);
}

// Quits at the main menu, passes the quit screen and expects the door to end
// with 0.
inline void quit_door(ScriptedCaller& caller) {
  STEP(caller, kMenuPrompt, "Q");
  caller.pump(300);
  caller.send(" ");
  std::optional<int> code = caller.wait_exit(8000);
  ASSERT_TRUE(code.has_value()) << caller.screen_dump();
  EXPECT_EQ(0, *code);
}

}  // namespace harness
