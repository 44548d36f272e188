// The board's animation pauses on the kit's memory link: their length by
// the sysop's MoveDelay, and a key that cuts them short.
#include "board/board_seams.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/game.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "frame/program_state.h"

namespace {

class BoardPauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    build_rules = BuildRules::Dos;
    od_test_begin(true);
  }
  void TearDown() override {
    reset_program_state();
    od_test_end();
  }
  // The pauses that waited on the link for a key.
  static size_t waits() { return od_test_waited_screens().size(); }
  static char answer() { return board_ask("Move which piece?", "", "1234", 1); }
};

std::vector<int> seen_pauses;

TEST_F(BoardPauseTest, MoveDelayScalesBothPauses) {
  struct Case {
    int move_delay, step, turn;
  };
  board_seams.pause = [](int ms) { seen_pauses.push_back(ms); };
  for (Case c : {Case{300, 300, 500}, Case{150, 150, 250}, Case{0, 0, 0}, Case{2000, 2000, 3333}}) {
    board_settings.move_delay_ms = static_cast<int16_t>(c.move_delay);
    seen_pauses.clear();
    board_pause(300);
    board_pause(500);
    EXPECT_EQ(seen_pauses, (std::vector<int>{c.step, c.turn})) << c.move_delay;
  }
}

// The key is taken: it answers nothing, and the pauses after it are left
// out until the caller is asked again.
TEST_F(BoardPauseTest, AKeyCutsTheAnimationShortUntilTheNextQuestion) {
  od_test_feed_keys(" ");
  board_pause(500);
  EXPECT_EQ(waits(), 1u);
  od_test_feed_keys("2");
  board_pause(300);
  board_pause(300);
  board_pause(500);
  EXPECT_EQ(waits(), 1u) << "no pause after the key";
  EXPECT_EQ(answer(), '2') << "the key after it answers the question";
  const size_t asked = waits();
  od_test_feed_keys("3");
  board_pause(300);
  EXPECT_EQ(waits(), asked + 1) << "the pace is back after the question";
  EXPECT_EQ(od_get_key(false), 0) << "the key that cut this pause short is gone";
}

TEST_F(BoardPauseTest, NoPauseLooksForAKeyWhereTheDoorDoesNotWait) {
  struct Case {
    BuildRules rules;
    int move_delay;
  };
  for (Case c : {Case{BuildRules::Windows, 300}, Case{BuildRules::Dos, 0}}) {
    build_rules = c.rules;
    board_settings.move_delay_ms = static_cast<int16_t>(c.move_delay);
    od_test_feed_keys("1");
    const size_t before = waits();
    board_pause(300);
    board_pause(500);
    EXPECT_EQ(waits(), before);
    EXPECT_EQ(answer(), '1') << "a key typed ahead still answers";
  }
}

}  // namespace
