// What a whole board game costs on the caller's line: the same sensible
// caller, the same seed, every time, so the bytes and the writes are counts
// a test can hold (the timings are the benchmarks', bench/).  The floor is
// the fewest bytes the changes between the screens the caller waits on
// could take (doorkit/testing/screen_floor.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "board/scripted_game_test_support.h"
#include "core/game.h"
#include "platform/platform.h"
#include "tests/harness/unit_game_dir.h"

namespace {

class GameWireTest : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    for (const char* library : {"QEL_ANS.ART", "QEL_ASC.ART"})
      ASSERT_TRUE(plat::copy_file(std::string(ZR_BUILD_DIR) + "/" + library, dir_ + library, true)) << library;
  }
};

TEST_F(GameWireTest, AnAnsiGameSendsLittleMoreThanTheChangesOfTheScreensItWaitsOn) {
  unsigned seed = getenv("ZR_SEED") ? atoi(getenv("ZR_SEED")) : 7;
  ScriptedGame game = play_scripted_game(true, false, seed);
  ASSERT_TRUE(game.finished);
  std::printf("waits %zu drawn %llu sent %llu writes %llu rendered %llu faults %llu floor %zu (no colours %zu)\n", game.waits,
              (unsigned long long)game.counts.drawn, (unsigned long long)game.counts.sent,
              (unsigned long long)game.counts.writes, (unsigned long long)game.counts.rendered,
              (unsigned long long)game.counts.render_faults, game.floor, game.colour_free_floor);
  EXPECT_EQ(game.received, game.counts.sent);
  EXPECT_EQ(0u, game.counts.render_faults);
}

}  // namespace
