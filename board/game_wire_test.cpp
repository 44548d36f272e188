// What a whole board game costs on the caller's line: the same sensible
// caller, the same seed, every time, so the bytes and the writes are counts
// a test can hold (the timings are the benchmarks', bench/).  The floor is
// the fewest bytes the changes between the screens the caller waits on
// could take (doorkit/testing/screen_floor.h); "as drawn" is what the kit
// sent before it sent only what changed.
#include <gtest/gtest.h>

#include "board/scripted_game_test_support.h"
#include "core/game.h"
#include "doorkit/output_buffer.h"
#include "platform/platform.h"
#include "tests/harness/unit_game_dir.h"

namespace {

constexpr unsigned kSeed = 7;

class GameWireTest : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    for (const char* library : {"QEL_ANS.ART", "QEL_ASC.ART"})
      ASSERT_TRUE(plat::copy_file(std::string(ZR_BUILD_DIR) + "/" + library, dir_ + library, true)) << library;
  }
};

::testing::AssertionResult sound(const ScriptedGame& g) {
  if (!g.finished) return ::testing::AssertionFailure() << "the game did not come to its end";
  if (g.received != g.counts.sent)
    return ::testing::AssertionFailure() << g.received << " bytes received, " << g.counts.sent << " counted";
  if (g.counts.render_faults != 0) return ::testing::AssertionFailure() << g.counts.render_faults << " faults";
  return ::testing::AssertionSuccess();
}

TEST_F(GameWireTest, AnAnsiGameSendsLittleMoreThanTheChangesOfTheScreensItWaitsOn) {
  ScriptedGame g = play_scripted_game(true, false, kSeed);
  ASSERT_TRUE(sound(g));
  EXPECT_LE(g.counts.sent * 100, g.floor * 135) << "floor " << g.floor;
  EXPECT_LE(g.counts.sent * 5, g.counts.drawn) << "a fifth of the bytes as drawn at most";
  EXPECT_LE(g.counts.writes, g.waits + 1) << "one write a wait for a key";
}

TEST_F(GameWireTest, AnAvatarGameSendsWhatChangedAndAPlainOneWhatWasDrawnInFewWrites) {
  ScriptedGame avatar = play_scripted_game(false, true, kSeed);
  ASSERT_TRUE(sound(avatar));
  EXPECT_LE(avatar.counts.sent * 3, avatar.counts.drawn);
  EXPECT_LE(avatar.counts.writes, avatar.waits + 1);
  ScriptedGame plain = play_scripted_game(false, false, kSeed);
  ASSERT_TRUE(sound(plain));
  EXPECT_EQ(plain.counts.sent, plain.counts.drawn) << "a plain terminal cannot be repainted";
  EXPECT_EQ(0u, plain.counts.rendered);
  EXPECT_LE(plain.counts.writes, plain.waits + plain.counts.drawn / kit::OUTPUT_BUFFER_BYTES + 1);
}

}  // namespace
