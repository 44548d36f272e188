// Many nodes in one game directory: sixteen callers join at the same moment,
// play and leave games (saved and forfeited), write to each other and read
// what they got, while maintenance, inbound and bulletin jobs run beside
// them; afterwards the stored files are judged byte by byte.  And the same
// player calling on two nodes at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include "tests/e2e/stress_support.h"

namespace harness {
namespace {

using namespace stress;

constexpr int kNodes = 16;

std::string handle_of(int i) { return std::string("Sta") + static_cast<char>('A' + i) + "q"; }
std::string name_of(int i) { return "Stress Caller " + std::to_string(i); }
std::string token(int from, int to, int round) {
  return "token " + std::to_string(from) + " to " + std::to_string(to) + " round " + std::to_string(round) + ".";
}

// Rounds of play and messages after the joining: ZR_STRESS_ROUNDS for a long run.
int stress_rounds() {
  const char* v = std::getenv("ZR_STRESS_ROUNDS");
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 4;
}

// Each node has its drop file in a folder of its own, as on a real BBS.
void put_on_node(CallerOptions& o, int node) {
  o.node = node;
  o.drop_dir = "node" + std::to_string(node);
}

CallerOptions node_caller(int i) {
  CallerOptions o;
  put_on_node(o, i + 1);
  o.user_name = name_of(i);
  o.ansi = i % 2 == 0;
  return o;
}

struct Tally {
  std::mutex m;
  int operations = 0;
  std::vector<std::string> failures;
  void done(int ops) {
    std::lock_guard<std::mutex> g(m);
    operations += ops;
  }
  void failed(const std::string& what) {
    std::lock_guard<std::mutex> g(m);
    failures.push_back(what);
  }
};

// Runs `session(i)` for every node at once, each in its own thread.
void wave(const std::function<void(int)>& session) {
  std::vector<std::thread> threads;
  for (int i = 0; i < kNodes; ++i) threads.emplace_back(session, i);
  for (std::thread& t : threads) t.join();
}

TEST(Stress, SixteenNodesWithBatchJobsBesideThem) {
  GameDir dir;
  dir.config.total_nodes = std::to_string(kNodes);
  dir.config.max_games = "99";
  dir.write_config();
  dir.stamp_today();
  dir.write_file("CURRENT.DAY", std::string("\x01\x00", 2));
  Tally tally;
  std::vector<std::string> seen_by(kNodes);  // what each node's callers were shown
  int64_t started = plat::monotonic_ms();

  // The sysop's jobs beside the callers of the first two waves.
  const std::vector<std::string> jobs = {"MAINTAIN", "INBOUND", "BULLETINS", "MAINTAIN",
                                         "BULLETINS", "INBOUND", "MAINTAIN"};
  int maintenances = 0;
  for (const std::string& j : jobs) maintenances += j == "MAINTAIN";
  std::thread batch([&] {
    for (const std::string& job : jobs) {
      CallerOptions o;
      o.mode = LinkMode::Batch;
      o.args = std::vector<std::string>{job};
      ScriptedCaller run(dir, o);
      std::optional<int> code = run.wait_exit(60000);
      if (!code || *code != 0) tally.failed(job + " ended with " + std::to_string(code.value_or(-1)) + "\n" + run.raw_output());
      else tally.done(1);
      plat::sleep_ms(300);
    }
  });

  // 1: all join at the same moment and play a little; even nodes save, odd forfeit.
  std::latch start1(kNodes);
  wave([&](int i) {
    start1.arrive_and_wait();
    ScriptedCaller c(dir, node_caller(i));
    Script s(c);
    bool ok = s.reach_menu(handle_of(i)) && s.play(3 + i % 4, i % 2 == 0 ? 'S' : 'F') && s.quit();
    if (ok) tally.done(3);
    else tally.failed("wave 1, node " + std::to_string(i + 1) + ": " + s.error);
  });
  // 2: back again; the saved games are offered; each writes to the next node's player.
  const int rounds = stress_rounds();
  for (int round = 0; round < rounds; ++round) {
  std::latch menus(kNodes);
  wave([&](int i) {
    ScriptedCaller c(dir, node_caller(i));
    Script s(c);
    bool at_menu = s.reach_menu(handle_of(i));
    menus.arrive_and_wait();  // nobody writes before everyone has passed the login's mail check
    bool continued = false;
    bool ok = at_menu && s.play(2, 'S', &continued) &&
              s.send_message(handle_of((i + 1) % kNodes), token(i, (i + 1) % kNodes, round), i % 2 == 0) &&
              s.quit();
    bool saved_before = round > 0 || i % 2 == 0;
    if (ok && continued != saved_before)
      ok = s.fail(continued ? "a forfeited game came back" : "the saved game was not offered");
    if (ok) tally.done(4);
    else tally.failed("wave 2, node " + std::to_string(i + 1) + ": " + s.error);
    seen_by[i] += c.raw_output();
  });
  }
  batch.join();

  for (const std::string& f : tally.failures) ADD_FAILURE() << f;
  tally.failures.clear();
  std::vector<PlayerRecord> players = player_dat::records_of(dir.player_dat());
  ASSERT_EQ(players.size(), static_cast<size_t>(kNodes)) << player_file_faults(dir.player_dat());
  EXPECT_EQ("", player_file_faults(dir.player_dat()));
  std::map<std::string, int> account_of;
  for (const PlayerRecord& r : players) account_of[r.real_name] = r.account;
  for (int i = 0; i < kNodes; ++i) {
    ASSERT_EQ(1u, account_of.count(name_of(i))) << name_of(i) << " did not join once";
    const PlayerRecord& r = players[account_of[name_of(i)]];
    EXPECT_EQ(handle_of(i), r.handle);
    EXPECT_EQ(0, r.home_bbs) << r.handle;  // a local game
    EXPECT_EQ(1, r.game_saved) << r.handle;  // wave 2 saved every game
    EXPECT_GE(r.games_today, 1);
    EXPECT_LE(r.games_today, 1 + rounds);
    bool whole = false;
    std::vector<MailboxRecord> box = mailbox_records(dir.read_file(std::to_string(r.account) + ".MSG"), &whole);
    EXPECT_TRUE(whole) << r.handle;
    EXPECT_LE(box.size(), static_cast<size_t>(rounds)) << r.handle;
  }

  // 3: everyone comes back and reads what is still waiting.
  wave([&](int i) {
    ScriptedCaller c(dir, node_caller(i));
    Script s(c);
    bool ok = s.reach_menu(handle_of(i)) && s.quit();
    if (ok) tally.done(2);
    else tally.failed("wave 3, node " + std::to_string(i + 1) + ": " + s.error);
    seen_by[i] += c.raw_output();
  });
  // Each message came to its reader exactly once, in whichever call.
  for (int i = 0; i < kNodes; ++i) {
    int from = (i + kNodes - 1) % kNodes;
    for (int round = 0; round < rounds; ++round) {
      size_t seen = 0;
      for (size_t at = 0; (at = seen_by[i].find(token(from, i, round), at)) != std::string::npos; ++at) ++seen;
      EXPECT_EQ(1u, seen) << token(from, i, round);
    }
  }

  int64_t took = plat::monotonic_ms() - started;
  for (const std::string& f : tally.failures) ADD_FAILURE() << f;
  EXPECT_EQ("", player_file_faults(dir.player_dat()));
  EXPECT_EQ(kNodes * PLAYER_RECORD_SIZE, dir.player_dat().size());
  for (const std::string& name : dir.list_files()) {
    EXPECT_EQ(std::string::npos, name.find(".MSG")) << name << " left after reading";
    EXPECT_EQ(std::string::npos, name.find(".TMP")) << name << " left after reading";
  }
  EXPECT_EQ(1 + maintenances, stored_day(dir)) << "the day advances once per maintenance";
  EXPECT_TRUE(online_files(dir).empty());
  std::printf("[ stress   ] %d nodes: %d operations, %zu failures, %.1f s\n", kNodes, tally.operations,
              tally.failures.size(), took / 1000.0);
}

// Node 1 has the player at the menu; the same caller on node 2 is sent back
// to the BBS and node 1's games of the day stand.  When node 1 dies (its
// ONLINE file stays behind, held by nobody) the caller gets in again.
TEST(Stress, TheSamePlayerOnTwoNodes) {
  GameDir dir;
  dir.config.total_nodes = "2";
  dir.write_config();
  dir.stamp_today();
  CallerOptions first = node_caller(0);
  ScriptedCaller one(dir, first);
  Script s1(one);
  ASSERT_TRUE(s1.reach_menu("Twice") && s1.play(2, 'S')) << s1.error;
  ASSERT_TRUE(dir.exists("ONLINE.1"));
  {
    CallerOptions o = first;
    put_on_node(o, 2);
    ScriptedCaller two(dir, o);
    Script s2(two);
    ASSERT_TRUE(s2.expect(ELSEWHERE)) << s2.error;
    two.send(" ");
    EXPECT_EQ(0, two.wait_exit(8000).value_or(-1)) << two.screen_dump();
    EXPECT_FALSE(dir.exists("ONLINE.2"));
    EXPECT_NE(std::string::npos, dir.log(2).find("is already playing on another node"));
  }
  ASSERT_TRUE(s1.play(1, 'S')) << s1.error;  // node 1 goes on as before
  ASSERT_TRUE(s1.quit()) << s1.error;
  PlayerRecord r = player_dat::records_of(dir.player_dat()).at(0);
  EXPECT_EQ(2, r.games_today);
  EXPECT_EQ(1, r.game_saved);

  // Node 1 dies in its next call: the file stays, unheld.
  {
    ScriptedCaller dying(dir, first);
    Script s(dying);
    ASSERT_TRUE(s.reach_menu("Twice")) << s.error;
    dying.send_signal(SIGKILL);
    dying.wait_exit(5000);
  }
  ASSERT_TRUE(dir.exists("ONLINE.1"));
  CallerOptions o = first;
  put_on_node(o, 2);
  ScriptedCaller again(dir, o);
  Script s(again);
  ASSERT_TRUE(s.reach_menu("Twice")) << s.error;
  ASSERT_TRUE(s.quit()) << s.error;
  EXPECT_EQ(PLAYER_RECORD_SIZE, dir.player_dat().size());
}

// Two nodes where the same new caller joins at the same moment: one account.
TEST(Stress, TheSameNewCallerJoiningOnTwoNodesAtOnceGetsOneAccount) {
  GameDir dir;
  dir.config.total_nodes = "2";
  dir.write_config();
  dir.stamp_today();
  CallerOptions a = node_caller(3);
  put_on_node(a, 1);
  CallerOptions b = a;
  put_on_node(b, 2);
  ScriptedCaller one(dir, a), two(dir, b);
  Script s1(one), s2(two);
  ASSERT_TRUE(s1.expect(JOIN) && s2.expect(JOIN)) << s1.error << s2.error;
  one.send("Y");
  two.send("Y");
  ASSERT_TRUE(s1.expect(HANDLE) && s2.expect(HANDLE)) << s1.error << s2.error;
  one.send_line("Firstly");
  ASSERT_TRUE(s1.expect(INSTR_JOIN)) << s1.error;
  one.send("N");
  ASSERT_TRUE(s1.expect(MENU)) << s1.error;
  two.send_line("Secondly");
  ASSERT_TRUE(s2.expect(INSTR_JOIN)) << s2.error;
  two.send("N");
  ASSERT_TRUE(s2.expect(ELSEWHERE)) << s2.error;
  two.send(" ");
  EXPECT_EQ(0, two.wait_exit(8000).value_or(-1));
  ASSERT_TRUE(s1.quit()) << s1.error;
  std::vector<PlayerRecord> players = player_dat::records_of(dir.player_dat());
  ASSERT_EQ(1u, players.size());
  EXPECT_STREQ("Firstly", players[0].handle);
}

}  // namespace
}  // namespace harness
