// A hub's run that dies between the steps in which it sends a package's
// copies -- each step done for all destinations at once -- and the run
// after it leave what one run without the crash leaves: every destination
// with one copy and one netmail for it, no work file behind.
//
// As in crash_steps_test.cpp, the run is a child process of the test that
// the platform's file table ends at the chosen step, as a kill -9 there
// would and, in turn, as a power cut would; the test runs the next run
// itself and compares the game directory with that of a run without a
// crash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "core/game.h"
#include "doorkit/door_kit.h"
#include "frame/program_state.h"
#include "league/league_jobs.h"
#include "league/league_outcome_test_support.h"
#include "league/league_test_support.h"
#include "platform/file_faults.h"
#include "tests/e2e/crash_support.h"
#include "records/player_dat_test_support.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

// The crash at the `nth` step of `steps` on a path holding `path_part`
// (`partial` bytes of a write still written).
plat::FileFault crash(unsigned steps, int nth, const char* path_part, size_t partial = 0) {
  return plat::FileFault{.steps = steps, .nth = nth, .path_part = path_part, .partial_bytes = partial, .crash = true};
}

constexpr int kMembers = 5;  // the hub forwards each member's package to the 4 others

std::string day_bytes(int16_t day) {
  return std::string{static_cast<char>(day & 0xff), static_cast<char>((day >> 8) & 0xff)};
}

// BBS 1, the hub of a wagon wheel of six, on a day when two members'
// packages have come and a message of its own waits to go out.
class CrashSendSteps : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    configure();
  }

  void configure() {
    use_league_directories();
    std::snprintf(od_control.system_name, sizeof od_control.system_name, "Hub BBS");
    std::vector<LeagueNode> nodes;
    for (int n = 1; n <= kMembers + 1; ++n)
      nodes.push_back(make_node(("1:1/" + std::to_string(n)).c_str(), n, ("BBS " + std::to_string(n)).c_str(), false));
    become(1, "1:1/1", nodes, true);
    if (flow_)
      std::snprintf(run_site().config.binkley_outbound, sizeof run_site().config.binkley_outbound, "%soutbound", dir_.c_str());
  }

  void lay_out() {
    empty_game_directory();
    fresh_program();
    write_file("INTERBBS.CFG", "LinkWith 1:1/1\n");
    write_file("CURRENT.DAY", day_bytes(9));
    write_file("QEL_ZR_D.DAT", "01/01/99\n");
    write_file("PLAYER.DAT", player_dat::numbered_file_bytes({make_player("Zed", "Zed Local", 1, 8, 5)}));
    for (int from : {2, 3}) {
      std::string name = "inbound/ZR0101" + std::to_string(from) + "0.001";
      write_file(name, make_zip({{"QEL_ZR_R.DAT", route_record_bytes(from, 1700000000 + from)},
                                 {"QEL_ZR_P.DAT", player_bytes({make_player(from == 2 ? "Ann" : "Cat", "Far Away",
                                                                            static_cast<int16_t>(from), 9, 50)})},
                                 {"QEL_ZR_M.1", league_message("Zed", "Zed Local", "Ann", "Hello Zed")},
                                 {"FROMBBS.DAT", "1:1/" + std::to_string(from) + "\n"}}));
    }
    write_file("OUT/QEL_ZR_M.2", league_message("Ann", "Far Away", "Zed", "Hello Ann"));
    if (flow_) plat::make_directory(dir_ + "outbound");
  }
  void fresh_program() {
    crash_support::start_program(dir_);
    configure();
  }

  static void day_check() { crash_support::day_check(); }

  LeagueOutcome outcome() const {
    return league_outcome(dir_, dir_ + "netmail/", dir_ + "inbound/", flow_ ? dir_ + "outbound/" : "");
  }

  static int run_child(const plat::FileFault& fault) { return crash_support::day_check_stopped_by(fault); }

  // Another program drops a netmail of its own before the next run, under
  // the first number free: one that the run which died may have meant for
  // a netmail it never numbered.
  void another_writer() {
    write_file("NOTICE.TXT", "news");
    NetmailContext other = run_site().netmail;
    std::snprintf(other.league_name, sizeof other.league_name, "Other Game");
    std::snprintf(other.subject, sizeof other.subject, "%s", (dir_ + "NOTICE.TXT").c_str());
    LeagueNode far = make_node("1:1/99", 99, "Far", false);
    NetmailNumbers its_own;
    ASSERT_EQ(NETMAIL_SUCCESS, netmail_send(its_own, &other, &far, "", 0));
  }

  bool flow_ = false;  // BinkleyOutbound: the copies are listed in binkd's flow files
};

TEST_F(CrashSendSteps, ARunThatDiesBetweenTheStepsOfSending) {
  LeagueOutcome clean[2];
  for (bool other : {false, true}) {
    lay_out();
    day_check();
    if (other) another_writer();
    day_check();
    clean[other] = outcome();
    ASSERT_TRUE(clean[other].faults.empty()) << describe(clean[other]);
    ASSERT_EQ(static_cast<size_t>(kMembers) + other, clean[other].copies.size()) << describe(clean[other]);
  }

  struct Case {
    const char* what;
    plat::FileFault fault;
    bool other_writer = false;  // another program's netmail comes before the next run
  } cases[] = {
      {"with one copy made and the others not", crash(plat::STEP_COPY, 2, "OUTBOUND/ZR")},
      {"with every copy made, before their flush", crash(plat::STEP_SYNC, 1, "OUTBOUND/ZR")},
      {"after the copies' flush, before the plan says they are whole", crash(plat::STEP_SYNC, 2, "SENDS")},
      {"with a netmail cut short in its work file", crash(plat::STEP_WRITE, 2, "netmail/", 60)},
      {"with every netmail written, before their flush", crash(plat::STEP_SYNC, 1, "netmail/")},
      {"with every netmail written, and another program's after", crash(plat::STEP_SYNC, 1, "netmail/"), true},
      {"after the netmails' flush, before any has its number", crash(plat::STEP_RENAME, 1, ".msg.NEW")},
      {"with some netmails numbered", crash(plat::STEP_RENAME, 3, ".msg.NEW")},
      {"with some netmails numbered, and another program's after", crash(plat::STEP_RENAME, 3, ".msg.NEW"), true},
      {"with all but the last netmail numbered", crash(plat::STEP_RENAME, 4, ".msg.NEW")},
      // The two members' packages are forwarded together: their plans,
      // copies and netmails each in one step for both.
      {"with both forwards' plans written, before their flush", crash(plat::STEP_SYNC, 1, "SENDS")},
      {"with one forward's plan in place and the other's not", crash(plat::STEP_RENAME, 2, "SENDS")},
      {"with one forward's plan saying its copies are whole and the other's not", crash(plat::STEP_RENAME, 4, "SENDS")},
      {"with one forward's netmails numbered and the other's not", crash(plat::STEP_RENAME, 5, ".msg.NEW")},
      {"with the forwards' netmails numbered and none of the hub's own", crash(plat::STEP_RENAME, 9, ".msg.NEW")},
      {"with the hub's own package's copies made, before their flush", crash(plat::STEP_SYNC, 2, "OUTBOUND/ZR")},
      {"with the hub's own package's netmails written, before their flush", crash(plat::STEP_SYNC, 2, "netmail/")},
  };
  unsigned seed = 0;
  for (const Case& c : cases) {
    for (bool power_cut : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (power_cut ? ", a power cut" : ", a kill"));
      lay_out();
      ASSERT_EQ(plat::CRASH_EXIT_STATUS, run_child(power_cut ? crash_support::as_power_cut(c.fault, ++seed) : c.fault))
          << "the run reached the step";
      fresh_program();
      if (c.other_writer) another_writer();
      day_check();
      LeagueOutcome after = outcome();
      EXPECT_TRUE(after == clean[c.other_writer]) << "after the next run:\n"
                                                  << describe(after) << "without a crash:\n"
                                                  << describe(clean[c.other_writer]) << od_test_take_output();
    }
  }
}

}  // namespace
}  // namespace league_test

namespace league_test {
namespace {

// The same hub with BinkleyOutbound: it lists the copies in binkd's flow
// files itself, under each node's busy flag, and a run that dies at any step
// of that leaves each copy listed once after the next run, no flag and no
// work file behind.
class CrashFlowSteps : public CrashSendSteps {
 protected:
  CrashFlowSteps() { flow_ = true; }
};

TEST_F(CrashFlowSteps, ARunThatDiesWhileWritingTheFlowFiles) {
  lay_out();
  day_check();
  day_check();
  const LeagueOutcome clean = outcome();
  ASSERT_TRUE(clean.faults.empty()) << describe(clean);
  ASSERT_EQ(static_cast<size_t>(kMembers), clean.copies.size()) << describe(clean);
  for (const std::string& name : plat::list_directory(dir_ + "netmail/", "*", false))
    ADD_FAILURE() << "netmail/" << name << " written";

  // The two forwards go first, to the five other BBSs: five flags, five
  // flow files; the hub's own package after them, to all six.
  struct Case {
    const char* what;
    plat::FileFault fault;
  } cases[] = {
      {"with a busy flag made under its work name, its content not written", crash(plat::STEP_WRITE, 1, ".bsy.")},
      {"with one busy flag in place and the others not", crash(plat::STEP_COPY, 2, ".bsy")},
      {"with every busy flag in place, before a flow file is written", crash(plat::STEP_OPEN_WRITE, 1, ".flo.NEW")},
      {"with a flow file's new content cut short", crash(plat::STEP_WRITE, 2, ".flo.NEW", 20)},
      {"with every flow file written, before their flush", crash(plat::STEP_SYNC, 1, ".flo.NEW")},
      {"after the flush, before any flow file takes its name", crash(plat::STEP_RENAME, 1, ".flo.NEW")},
      {"with some flow files replaced and the others not", crash(plat::STEP_RENAME, 3, ".flo.NEW")},
      // Each take removes its flag's work name once linked: the sixth
      // removal is the first flag's own.
      {"with every flow file replaced, before the flags go", crash(plat::STEP_REMOVE, 6, ".bsy")},
      {"with the hub's own package's flow files written, before their flush", crash(plat::STEP_SYNC, 2, ".flo.NEW")},
      {"with some of the hub's own package's flow files replaced", crash(plat::STEP_RENAME, 8, ".flo.NEW")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay_out();
    ASSERT_EQ(plat::CRASH_EXIT_STATUS, run_child(c.fault)) << "the run reached the step";
    fresh_program();
    day_check();
    LeagueOutcome after = outcome();
    EXPECT_TRUE(after == clean) << "after the next run:\n"
                                << describe(after) << "without a crash:\n"
                                << describe(clean) << od_test_take_output();
  }
}

}  // namespace
}  // namespace league_test
