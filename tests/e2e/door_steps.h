// Steps of a scripted call that several end-to-end tests take: wait for a
// text, then press keys; leave the door from its main menu.
#pragma once

#include <gtest/gtest.h>

#include <optional>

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
