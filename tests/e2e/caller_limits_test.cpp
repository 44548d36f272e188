// A node is never held and a player's record never given to another: a
// player file with every account taken, a caller who stops reading the
// door's output, signals while the door waits to write, drop files that say
// "local", and players of two BBSs who share a handle.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/e2e/stress_support.h"

namespace harness {
namespace {

using namespace stress;

constexpr const char* kFull = "The tournament is full. Please try again after the next reset.";

CallerOptions on_node(int node, const std::string& name) {
  CallerOptions o;
  o.node = node;
  o.drop_dir = "node" + std::to_string(node);
  o.user_name = name;
  return o;
}

// PLAYER.DAT of `count` live players.
std::string full_player_file(int count) {
  std::vector<PlayerRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    PlayerRecord& r = records[static_cast<size_t>(i)];
    std::snprintf(r.handle, sizeof r.handle, "P%d", i);
    std::snprintf(r.real_name, sizeof r.real_name, "Player Number %d", i);
    r.home_bbs = 1;
    r.wealth = static_cast<uint32_t>(i % 977);
  }
  return player_dat::numbered_file_bytes(records);
}

// A caller who is new to a file whose accounts are all taken is told so and
// sent back; not one byte of the file changes.  One account short of full,
// the caller still gets the last one.
TEST(CallerLimits, AFullPlayerFileRefusesANewPlayerAndKeepsEveryRecord) {
  struct Case {
    int records;
    bool joins;
  } cases[] = {{32767, true}, {32768, false}, {100000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    GameDir dir;
    dir.stamp_today();
    const std::string before = full_player_file(c.records);
    dir.write_file("PLAYER.DAT", before);
    ScriptedCaller caller(dir, on_node(1, "Late Comer"));
    Script s(caller);
    if (c.joins) {
      ASSERT_TRUE(s.reach_menu("Latest")) << s.error;
      ASSERT_TRUE(s.quit()) << s.error;
      const std::string after = dir.player_dat();
      ASSERT_EQ(before.size() + PLAYER_RECORD_SIZE, after.size());
      EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "a record before the new one changed";
      PlayerRecord joined = player_dat::record_at(after, 32767);
      EXPECT_STREQ("Latest", joined.handle);
      EXPECT_EQ(32767, joined.account);
      continue;
    }
    ASSERT_TRUE(caller.wait_for_text(kFull)) << caller.screen_dump();
    EXPECT_FALSE(caller.screen().contains("Would you like to join"));
    caller.send(" ");
    EXPECT_EQ(0, caller.wait_exit(8000).value_or(-1)) << caller.screen_dump();
    EXPECT_TRUE(dir.player_dat() == before) << "PLAYER.DAT changed";
    EXPECT_NE(std::string::npos, dir.log().find("Late Comer could not join: the tournament is full"));
    EXPECT_FALSE(dir.exists("ONLINE.1"));
  }
}

// Plays from the main menu until the game asks which piece to move: the
// game is then in progress, held only in the door's memory.
bool play_to_a_move(ScriptedCaller& caller, Script& s) {
  caller.send("P");
  if (!s.expect(INSTRUCTIONS)) return false;
  caller.send("N");
  for (int guard = 0; guard < 500; ++guard) {
    switch (s.next({MOVE_WHICH, TAKE_OUT, NEED_ONE_OR_SIX, CENTRE, CORNER, CAPTURED, SENT_BACK, REFUSED, EXACT})) {
      case MOVE_WHICH: return true;
      case TAKE_OUT: caller.send("Y"); break;
      case CENTRE: caller.send("Y"); break;
      case CORNER: caller.send("A"); break;
      case NEED_ONE_OR_SIX:
      case CAPTURED:
      case SENT_BACK:
      case REFUSED:
      case EXACT: caller.send(" "); break;
      default: return s.fail("lost in the game");
    }
  }
  return s.fail("no move to make");
}

// The caller stops reading, then asks to leave the game and goes back to it
// again and again (each prompt's text changes; a board drawn again over
// itself would send next to nothing): the link fills and the door's writes
// wait.  True once the door's output stands still in a full link.
bool stop_reading_and_fill_the_link(ScriptedCaller& caller) {
  caller.stop_reading();
  for (int i = 0; i < 200; ++i) caller.send("QG");
  size_t last = 0;
  int64_t still_since = plat::monotonic_ms();
  for (int64_t until = plat::monotonic_ms() + 5000; plat::monotonic_ms() < until;) {
    plat::sleep_ms(20);
    size_t now = caller.unread_bytes();
    if (now != last) {
      last = now;
      still_since = plat::monotonic_ms();
    } else if (now > 0 && plat::monotonic_ms() - still_since >= 300) {
      return true;
    }
    if (!caller.running()) return false;
  }
  return false;
}

// The game in progress is in the record the door left, and a new call on
// another node gets in at once and is offered the game.
void expect_game_kept_and_player_let_in(GameDir& dir, const std::string& name) {
  std::vector<PlayerRecord> players = player_dat::records_of(dir.player_dat());
  ASSERT_EQ(1u, players.size());
  EXPECT_EQ(1, players[0].game_saved);
  EXPECT_EQ(1, players[0].games_today);
  EXPECT_FALSE(dir.exists("ONLINE.1"));
  ScriptedCaller again(dir, on_node(2, name));
  Script s(again);
  ASSERT_TRUE(s.reach_menu("Stopper")) << s.error;
  again.send("P");
  ASSERT_TRUE(s.expect(INSTRUCTIONS)) << s.error;
  again.send("N");
  ASSERT_TRUE(s.expect(CONTINUE)) << s.error;
  again.hang_up();
  EXPECT_EQ(0, again.wait_exit(8000).value_or(-1));
}

// A caller who reads nothing more is dropped once the link has taken
// nothing for the output timeout (2 seconds here), as a caller who hangs up.
TEST(CallerLimits, ACallerWhoStopsReadingIsDroppedAfterTheOutputTimeout) {
  GameDir dir;
  dir.config.extra_lines = {"OutputTimeout 2"};
  dir.config.total_nodes = "2";
  dir.write_config();
  dir.stamp_today();
  CallerOptions o = on_node(1, "Still Reader");
  o.link_buffer_bytes = 4096;
  ScriptedCaller caller(dir, o);
  Script s(caller);
  ASSERT_TRUE(s.reach_menu("Stopper")) << s.error;
  ASSERT_TRUE(play_to_a_move(caller, s)) << s.error;
  ASSERT_TRUE(stop_reading_and_fill_the_link(caller)) << "the door's output did not fill the link";
  EXPECT_EQ(0, caller.wait_exit(10000).value_or(-1));
  EXPECT_NE(std::string::npos, dir.log().find("Carrier lost (no output taken for 2 seconds)")) << dir.log();
  expect_game_kept_and_player_let_in(dir, "Still Reader");
}

// A hang-up or termination signal that comes while the door waits to write
// ends it at once (the output timeout is the default minute here), through
// the exit routine.
TEST(CallerLimits, SigtermAndSighupWhileAWriteWaitsEndTheDoorAtOnce) {
  struct Case {
    int signal;
    const char* logged;
  } cases[] = {{SIGTERM, "Ended by the BBS (SIGTERM)"}, {SIGHUP, "Carrier lost (hang-up signal)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    GameDir dir;
    dir.config.total_nodes = "2";
    dir.write_config();
    dir.stamp_today();
    CallerOptions o = on_node(1, "Signal Reader");
    o.link_buffer_bytes = 4096;
    ScriptedCaller caller(dir, o);
    Script s(caller);
    ASSERT_TRUE(s.reach_menu("Stopper")) << s.error;
    ASSERT_TRUE(play_to_a_move(caller, s)) << s.error;
    ASSERT_TRUE(stop_reading_and_fill_the_link(caller)) << "the door's output did not fill the link";
    caller.send_signal(c.signal);
    EXPECT_EQ(0, caller.wait_exit(5000).value_or(-1));
    EXPECT_NE(std::string::npos, dir.log().find(c.logged)) << dir.log();
    expect_game_kept_and_player_let_in(dir, "Signal Reader");
  }
}

// A drop file that says the caller is local (DOOR32.SYS comm type 0,
// DOOR.SYS on COM0) still brings the BBS's caller: the door plays on
// standard I/O as the drop file's user and asks no name.
TEST(CallerLimits, ADropFileThatSaysLocalPlaysAsItsUserOnStandardIo) {
  struct Case {
    DropKind drop;
    int comm_type;
    const char* port;
  } cases[] = {{DropKind::Door32, 0, "COM1:"}, {DropKind::DoorSys, -1, "COM0:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    GameDir dir;
    dir.stamp_today();
    CallerOptions o = on_node(1, "Drop File User");
    o.mode = LinkMode::Stdio;
    o.drop = c.drop;
    o.comm_type = c.comm_type;
    o.door_sys_port = c.port;
    ScriptedCaller caller(dir, o);
    Script s(caller);
    ASSERT_TRUE(s.reach_menu("Dropper")) << s.error;
    ASSERT_TRUE(s.quit()) << s.error;
    EXPECT_EQ(std::string::npos, caller.raw_output().find("Please enter your name"));
    EXPECT_EQ(std::string::npos, caller.raw_output().find("LOCAL mode"));
    PlayerRecord r = player_dat::record_at(dir.player_dat(), 0);
    EXPECT_STREQ("Drop File User", r.real_name);
    EXPECT_STREQ("Dropper", r.handle);
  }
}

// Two players of two league BBSs who share a handle play on two nodes at
// once (Check_For_Dupes off lets the other BBS's player in here); the same
// player on a second node is still sent back.
TEST(CallerLimits, TwoPlayersWithOneHandleBothPlayTheSamePlayerTwiceDoesNot) {
  GameDir dir;
  dir.config.league = "001";
  dir.config.this_bbs_address = "1:1/1";
  dir.config.total_nodes = "3";
  dir.write_config();
  InterBbsFile league;
  league.nodes = {{"1:1/1", 1, "Home BBS", "", ""}, {"1:1/2", 2, "Other BBS", "", ""}};
  league.check_for_dupes = false;
  dir.write_interbbs(league);
  dir.stamp_today();
  PlayerRecord ann, bob;
  std::snprintf(ann.handle, sizeof ann.handle, "Ace");
  std::snprintf(ann.real_name, sizeof ann.real_name, "Ann Archer");
  ann.home_bbs = 1;
  std::snprintf(bob.handle, sizeof bob.handle, "Ace");
  std::snprintf(bob.real_name, sizeof bob.real_name, "Bob Baker");
  bob.home_bbs = 2;
  dir.write_file("PLAYER.DAT", player_dat::numbered_file_bytes({ann, bob}));

  ScriptedCaller one(dir, on_node(1, "Ann Archer"));
  Script s1(one);
  ASSERT_TRUE(s1.reach_menu("Ace")) << s1.error;
  {
    ScriptedCaller two(dir, on_node(2, "Bob Baker"));
    Script s2(two);
    ASSERT_TRUE(s2.reach_menu("Ace")) << s2.error;
    ScriptedCaller twice(dir, on_node(3, "Ann Archer"));
    Script s3(twice);
    ASSERT_TRUE(s3.expect(ELSEWHERE)) << s3.error;
    twice.send(" ");
    EXPECT_EQ(0, twice.wait_exit(8000).value_or(-1));
    EXPECT_NE(std::string::npos, dir.log(3).find("is already playing on another node"));
    ASSERT_TRUE(s2.quit()) << s2.error;
  }
  ASSERT_TRUE(s1.quit()) << s1.error;
  std::vector<PlayerRecord> players = player_dat::records_of(dir.player_dat());
  ASSERT_EQ(2u, players.size());
  EXPECT_STREQ("Ann Archer", players[0].real_name);
  EXPECT_STREQ("Bob Baker", players[1].real_name);
  EXPECT_EQ(2, players[1].home_bbs);
}

}  // namespace
}  // namespace harness
