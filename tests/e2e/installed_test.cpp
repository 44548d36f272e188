// A caller plays through the installed program: runs only when
// ZR_INSTALLED_GAMEDIR names a game directory made by the installed
// qelzr-setup (scripts/package-test.sh sets it up).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(InstalledPackage, ACallerJoinsAndPlaysThroughTheInstalledProgram) {
  const char* installed = std::getenv("ZR_INSTALLED_GAMEDIR");
  if (!installed || !*installed) GTEST_SKIP() << "no installed game directory (scripts/package-test.sh)";
  std::string gamedir = std::string(installed) + "/";
  GameDir drop;  // only for the drop file: the installed door keeps its data in its own directory
  CallerOptions o;
  o.executable = gamedir + "QEL_ZR";
  o.user_name = "Pat Package";
  ScriptedCaller caller(drop, o);
  ASSERT_TRUE(caller.wait_for_text("Would you like to join", 8000)) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.screen_dump();
  caller.send_line("Packy");
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.screen_dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Which:", 8000)) << caller.screen_dump();
  caller.send("P");
  ASSERT_TRUE(caller.wait_for_text("Do you need instructions", 8000)) << caller.screen_dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("You", 8000)) << caller.screen_dump();
  caller.pump(500);
  caller.hang_up();  // mid-game: the game is kept
  std::optional<int> code = caller.wait_exit(8000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(0, *code);

  std::string players = read_all(gamedir + "PLAYER.DAT");
  ASSERT_GE(players.size(), PLAYER_RECORD_SIZE);
  PlayerRecord r;
  decode_player_record(reinterpret_cast<const uint8_t*>(players.data()), &r);
  EXPECT_STREQ("Packy", r.handle);
  EXPECT_EQ(1, r.game_saved);
  EXPECT_FALSE(plat::file_exists(gamedir + "ONLINE.1"));
}

}  // namespace
}  // namespace harness
