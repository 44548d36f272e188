// Callers who drop the line, or whose node gets SIGHUP or SIGTERM, at a
// seeded random point: at login, in the join dialogue, in a game between two
// steps, in the message editor, while reading messages, at the menu.  After
// every call the player file is whole, the node's ONLINE file is gone, a
// game that had begun is saved and offered again; at the end every message
// that was sent has reached its reader and no mailbox is left behind.
//
// ZR_DROP_SESSIONS (default 200) and ZR_DROP_SEED change the run.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "tests/e2e/stress_support.h"

namespace harness {
namespace {

using namespace stress;

constexpr int kSlots = 8;  // one player per node, so no player is on two nodes

enum Stage { AT_LOGIN, IN_JOIN, IN_GAME, IN_EDITOR, READING, AT_MENU, STAGE_COUNT };
const char* const kStageNames[STAGE_COUNT] = {"login", "join", "game", "editor", "reading", "menu"};
enum Drop { HANG_UP, HUP, TERM, DROP_COUNT };
const char* const kDropNames[DROP_COUNT] = {"hang-up", "SIGHUP", "SIGTERM"};

int env_number(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string handle_of(int slot) { return std::string("Drp") + static_cast<char>('A' + slot) + "x"; }
std::string name_of(int slot) { return "Dropped Caller " + std::to_string(slot); }

CallerOptions slot_caller(int slot) {
  CallerOptions o;
  o.node = slot + 1;
  o.drop_dir = "node" + std::to_string(slot + 1);
  o.user_name = name_of(slot);
  o.ansi = slot % 2 == 0;
  return o;
}

// What one slot knows between its calls.
struct Slot {
  bool joined = false;
  bool game_saved = false;
  int mail_waiting = 0;   // messages sent to it and not yet shown in full
  std::string shown;      // everything its callers were shown
};

// One planned call.
struct Plan {
  Stage stage;
  Drop drop;
  int moves;       // game steps before the drop
  int delay_ms;    // wait before the drop at login and while reading
  int to = -1;     // the message's addressee
  std::string text;
};

struct Outcome {
  std::string failure;
  bool sent = false;        // a whole message was saved
  bool began_game = false;  // the game had begun when the line dropped
  bool killed_early = false;
  int exit_code = -1;
};

void drop_line(ScriptedCaller& c, Drop how) {
  if (how == HANG_UP) c.hang_up();
  else c.send_signal(how == HUP ? SIGHUP : SIGTERM);
}

Outcome run_call(GameDir& dir, int slot, Slot& known, const Plan& plan) {
  Outcome out;
  ScriptedCaller c(dir, slot_caller(slot));
  Script s(c);
  bool ok = true;
  switch (plan.stage) {
    case AT_LOGIN:
      c.pump(plan.delay_ms);
      break;
    case IN_JOIN:
      // Where in the dialogue: at the question, at the handle, half a
      // handle typed, at the instructions question, or just joined.
      ok = s.expect(JOIN);
      if (ok && plan.moves % 5 >= 1) {
        c.send("Y");
        ok = s.expect(HANDLE);
      }
      if (ok && plan.moves % 5 == 2) c.send(handle_of(slot).substr(0, 3));
      if (ok && plan.moves % 5 >= 3) {
        c.send_line(handle_of(slot));
        ok = s.expect(INSTR_JOIN);
      }
      if (ok && plan.moves % 5 == 4) {
        c.send("N");
        ok = s.to_menu();
      }
      break;
    case IN_GAME: {
      bool continued = false;
      ok = s.reach_menu(handle_of(slot)) && s.play(plan.moves, 0, &continued, &out.began_game);
      if (ok && continued != known.game_saved)
        ok = s.fail(continued ? "a game came back that was not saved" : "the saved game was not offered");
      break;
    }
    case IN_EDITOR:
      ok = s.reach_menu(handle_of(slot)) &&
           s.send_message(handle_of(plan.to), plan.text, slot % 2 == 0, /*stay_in_editor=*/true);
      break;
    case READING:
      ok = s.expect(FROM);
      c.pump(plan.delay_ms);
      break;
    case AT_MENU:
      ok = s.reach_menu(handle_of(slot)) && s.send_message(handle_of(plan.to), plan.text, slot % 2 == 0);
      out.sent = ok;
      break;
    default: break;
  }
  if (ok) {
    drop_line(c, plan.drop);
    std::optional<int> code = c.wait_exit(10000);
    if (!code) ok = s.fail("did not end after the drop");
    else out.exit_code = *code;
    // A signal before the door has set up its handlers ends it at once; that
    // can only be at the very start, before anything is read or written.
    if (ok && c.killed_by_signal()) {
      if (plan.stage == AT_LOGIN) out.killed_early = true;
      else ok = s.fail("killed by the signal");
    }
  }
  if (!ok) out.failure = s.error;
  if (!ok && std::getenv("ZR_DROP_DEBUG")) dir.write_file("debug-" + std::to_string(slot) + ".raw", c.raw_output());
  if (c.running()) {
    c.send_signal(SIGKILL);
    c.wait_exit(5000);
  }
  known.shown += c.raw_output();  // for the judging of the messages
  return out;
}

TEST(DroppedCallers, SeededDropsAtEveryPointLoseNothing) {
  const int sessions = env_number("ZR_DROP_SESSIONS", 200);
  const unsigned seed = static_cast<unsigned>(env_number("ZR_DROP_SEED", 20261222));
  GameDir dir;
  dir.config.total_nodes = std::to_string(kSlots);
  dir.config.max_games = "999";
  dir.write_config();
  dir.stamp_today();
  std::mt19937 rng(seed);
  std::vector<Slot> slots(kSlots);
  std::vector<std::string> sent_tokens[kSlots];  // by addressee
  int by_stage[STAGE_COUNT] = {}, by_drop[DROP_COUNT] = {};
  int failures = 0, killed_early = 0, messages = 0;
  std::map<int, int> exit_codes;
  int64_t started = plat::monotonic_ms();

  for (int done = 0; done < sessions;) {
    int batch = std::min(kSlots, sessions - done);
    std::vector<Plan> plans(batch);
    for (int k = 0; k < batch; ++k) {
      Plan& p = plans[k];
      Stage stage = static_cast<Stage>(rng() % STAGE_COUNT);
      if (!slots[k].joined && stage != AT_LOGIN) stage = IN_JOIN;
      else if (slots[k].joined && stage == IN_JOIN) stage = IN_GAME;
      if (stage == READING && slots[k].mail_waiting == 0) stage = AT_MENU;
      if (stage == IN_EDITOR || stage == AT_MENU) {
        int to = (k + 1 + rng() % (kSlots - 1)) % kSlots;
        if (!slots[to].joined) stage = IN_GAME;
        p.to = to;
      }
      p.stage = stage;
      p.drop = static_cast<Drop>(rng() % DROP_COUNT);
      p.moves = 1 + rng() % 10;
      p.delay_ms = rng() % 60;
      p.text = "msg " + std::to_string(done + k) + " from " + std::to_string(k) + ".";
    }
    std::vector<Outcome> outcomes(batch);
    std::vector<std::thread> threads;
    for (int k = 0; k < batch; ++k)
      threads.emplace_back([&, k] { outcomes[k] = run_call(dir, k, slots[k], plans[k]); });
    for (std::thread& t : threads) t.join();

    // Judging after the batch.
    std::string bytes = dir.player_dat();
    std::string faults = player_file_faults(bytes);
    if (!faults.empty()) ADD_FAILURE() << "after call " << done << ": " << faults;
    std::vector<PlayerRecord> players = player_dat::records_of(bytes);
    for (int k = 0; k < batch; ++k) {
      const Plan& p = plans[k];
      Outcome& o = outcomes[k];
      ++by_stage[p.stage];
      ++by_drop[p.drop];
      ++exit_codes[o.exit_code];
      killed_early += o.killed_early;
      if (dir.exists("ONLINE." + std::to_string(k + 1)))
        o.failure += "ONLINE." + std::to_string(k + 1) + " left behind; ";
      const PlayerRecord* mine = nullptr;
      for (const PlayerRecord& r : players)
        if (name_of(k) == r.real_name) mine = &r;
      if (mine && handle_of(k) != mine->handle) o.failure += "handle changed; ";
      slots[k].joined = mine != nullptr;
      if (mine && o.began_game && mine->game_saved != 1) o.failure += "the game was not saved; ";
      if (mine) slots[k].game_saved = mine->game_saved == 1;
      if (o.sent) {
        sent_tokens[p.to].push_back(p.text);
        ++messages;
      }
      if (!o.failure.empty()) {
        ++failures;
        ADD_FAILURE() << "call " << done + k << " (slot " << k << ", " << kStageNames[p.stage] << ", "
                      << kDropNames[p.drop] << "): " << o.failure;
      }
    }
    for (int k = 0; k < kSlots; ++k) {
      int waiting = 0;
      for (const std::string& t : sent_tokens[k])
        if (slots[k].shown.find(t) == std::string::npos) ++waiting;
      slots[k].mail_waiting = waiting;
    }
    done += batch;
  }

  // Everyone calls once more without dropping and reads what still waits.
  std::vector<std::thread> threads;
  std::vector<std::string> last(kSlots);
  for (int k = 0; k < kSlots; ++k)
    threads.emplace_back([&, k] {
      if (!slots[k].joined) return;
      ScriptedCaller c(dir, slot_caller(k));
      Script s(c);
      if (!(s.reach_menu(handle_of(k)) && s.quit())) last[k] = s.error;
      slots[k].shown += c.raw_output();
    });
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kSlots; ++k) {
    EXPECT_EQ("", last[k]) << "last call of slot " << k;
    for (const std::string& t : sent_tokens[k])
      EXPECT_NE(std::string::npos, slots[k].shown.find(t)) << "lost: \"" << t << "\" for slot " << k;
  }
  for (const std::string& name : dir.list_files()) {
    EXPECT_EQ(std::string::npos, name.find(".MSG")) << name << " left after the last calls";
    EXPECT_EQ(std::string::npos, name.find(".TMP")) << name << " left after the last calls";
  }
  EXPECT_TRUE(online_files(dir).empty());
  EXPECT_EQ("", player_file_faults(dir.player_dat()));

  std::string stages, drops, codes;
  for (int i = 0; i < STAGE_COUNT; ++i) stages += std::string(" ") + kStageNames[i] + " " + std::to_string(by_stage[i]);
  for (int i = 0; i < DROP_COUNT; ++i) drops += std::string(" ") + kDropNames[i] + " " + std::to_string(by_drop[i]);
  for (auto& [code, n] : exit_codes) codes += " " + std::to_string(code) + ":" + std::to_string(n);
  std::printf("[ dropped  ] %d calls (seed %u), %d messages, %d failures, %.1f s\n[ dropped  ] at:%s\n"
              "[ dropped  ] by:%s\n[ dropped  ] exit codes:%s; ended by the signal before the kit's handlers: %d\n",
              sessions, seed, messages, failures, (plat::monotonic_ms() - started) / 1000.0, stages.c_str(),
              drops.c_str(), codes.c_str(), killed_early);
}

}  // namespace
}  // namespace harness
