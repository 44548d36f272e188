// Bundled forwards across crashes and failing writes.  A hub's run that
// dies (or whose disk fails a write) at any file step of putting its
// forwards into bundles, and a member's run that dies at any step of
// opening one, are each followed by a run that leaves what one run without
// the fault leaves: every destination with each package once, every
// player and message taken once, no work file behind.
//
// As in crash_send_steps_test.cpp, the run is a child process of the test
// that the platform's file table ends at the chosen step, as a kill -9
// there would and, in turn, as a power cut would.  Every step that writes, on the paths the bundles go
// through, is tried in turn: their number is counted in a run without a
// crash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "core/game.h"
#include "doorkit/door_kit.h"
#include "frame/program_state.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/league_outcome_test_support.h"
#include "league/league_test_support.h"
#include "league/package_bundle.h"
#include "platform/file_faults.h"
#include "tests/e2e/crash_support.h"
#include "records/player_dat_test_support.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

constexpr int kBbss = 6;  // the hub and five members

std::string day_bytes(int16_t day) {
  return std::string{static_cast<char>(day & 0xff), static_cast<char>((day >> 8) & 0xff)};
}

// The package BBS `from` makes: a player of its own and a message for
// player Zed of BBS 1 and Yan of BBS 2, as the hub forwards it (FROMBBS.DAT
// names the hub).
std::string member_package(int from, const char* frombbs) {
  std::string handle = "P" + std::to_string(from);
  return make_zip({{"QEL_ZR_R.DAT", route_record_bytes(from, 1700000000 + from)},
                   {"QEL_ZR_P.DAT", player_bytes({make_player(handle.c_str(), "Far Away", static_cast<int16_t>(from),
                                                              9, 50 + from)})},
                   {"QEL_ZR_M.1", league_message("Zed", "Zed Local", handle.c_str(), "Hello Zed", from)},
                   {"QEL_ZR_M.2", league_message("Yan", "Yan Two", handle.c_str(), "Hello Yan", from)},
                   {"FROMBBS.DAT", std::string(frombbs) + "\n"}});
}

// The outcome with every bundle opened: a run that dies may leave the
// packages of one day bundled otherwise (one finished by the next run goes
// apart from the ones it takes itself), but never a package missing or
// twice for a destination.
LeagueOutcome unbundled(LeagueOutcome o) {
  for (auto& [to, copies] : o.copies) {
    std::multiset<std::string> packages;
    for (const std::string& c : copies) {
      if (c.rfind("bundle of", 0) != 0) {
        packages.insert(c);
        continue;
      }
      for (size_t at = c.find('{'); at != std::string::npos; at = c.find('{', at + 1))
        packages.insert(c.substr(at + 1, c.find('}', at) - at - 1));
    }
    copies = packages;
  }
  return o;
}

class CrashBundleSteps : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    configure();
  }

  // This BBS: the hub (1) or the member 2 of a wagon wheel of six, with
  // bundled forwards.
  int number_ = 1;
  void configure() {
    use_league_directories();
    std::snprintf(od_control.system_name, sizeof od_control.system_name, "BBS %d", number_);
    std::vector<LeagueNode> nodes;
    for (int n = 1; n <= kBbss; ++n)
      nodes.push_back(make_node(("1:1/" + std::to_string(n)).c_str(), n, ("BBS " + std::to_string(n)).c_str(), false));
    become(number_, ("1:1/" + std::to_string(number_)).c_str(), nodes, true);
    run_site().bundle_forwards = true;
  }

  void fresh_program() {
    crash_support::start_program(dir_);
    configure();
  }

  void lay_out_common() {
    empty_game_directory();
    fresh_program();
    write_file("INTERBBS.CFG", "LinkWith 1:1/1\n");
    write_file("CURRENT.DAY", day_bytes(9));
    write_file("QEL_ZR_D.DAT", "01/01/99\n");
  }

  // The hub on a day when two members' packages have come: the three
  // other members are owed both, in a bundle; each sender the other's
  // package, as it is.
  void lay_out_hub() {
    number_ = 1;
    lay_out_common();
    write_file("PLAYER.DAT", player_dat::numbered_file_bytes({make_player("Zed", "Zed Local", 1, 8, 5)}));
    for (int from : {2, 3})
      write_file("inbound/ZR0101" + std::to_string(from) + "0.001",
                 member_package(from, ("1:1/" + std::to_string(from)).c_str()));
  }

  // Member 2 on a day when the hub's bundle of three members' packages has
  // come, and the hub's own package beside it.
  void lay_out_member() {
    number_ = 2;
    lay_out_common();
    write_file("PLAYER.DAT", player_dat::numbered_file_bytes({make_player("Yan", "Yan Two", 2, 8, 5)}));
    std::vector<std::string> packages;
    for (int from : {3, 4, 5}) {
      write_file("p" + std::to_string(from) + ".zip", member_package(from, "1:1/1"));
      packages.push_back(dir_ + "p" + std::to_string(from) + ".zip");
    }
    std::string bundle;
    ASSERT_TRUE(make_bundle(packages, "1:1/1", &bundle));
    for (int from : {3, 4, 5}) plat::remove_file(dir_ + "p" + std::to_string(from) + ".zip");
    write_file("inbound/ZR021010.001", bundle);
    write_file("inbound/ZR021011.001", member_package(1, "1:1/1"));
  }

  static void day_check() { crash_support::day_check(); }

  LeagueOutcome outcome() const { return league_outcome(dir_, dir_ + "netmail/", dir_ + "inbound/"); }

  static int run_child(const plat::FileFault& fault) { return crash_support::day_check_stopped_by(fault); }

  // The steps of a run without a crash that write on a path holding `part`.
  // The steps of the kinds `kinds` of a run without a crash on a path
  // holding `part`.
  template <class LayOut>
  int steps_on(LayOut lay_out, unsigned kinds, const std::string& part) {
    lay_out();
    plat::FileFaults counting;
    day_check();
    return counting.count(kinds, part);
  }

  // Crashes the run at each of those steps in turn; the run after it must
  // leave `clean`.
  template <class LayOut>
  void crash_at_each_step(LayOut lay_out, unsigned kinds, const std::string& part, const LeagueOutcome& clean) {
    const int steps = steps_on(lay_out, kinds, part);
    ASSERT_GT(steps, 0) << part;
    for (int point = 2; point <= 2 * steps + 1; ++point) {
      const int nth = point / 2;
      const bool power_cut = point % 2;
      SCOPED_TRACE(std::string(power_cut ? "power cut" : "crash") + " at step " + std::to_string(nth) + " of " +
                   std::to_string(steps) + " on " + part);
      lay_out();
      plat::FileFault crash{.steps = kinds, .nth = nth, .path_part = part, .crash = true};
      ASSERT_EQ(plat::CRASH_EXIT_STATUS, run_child(power_cut ? crash_support::as_power_cut(crash, nth) : crash))
          << "the run reached the step";
      fresh_program();
      day_check();
      LeagueOutcome after = unbundled(outcome());
      ASSERT_TRUE(after == unbundled(clean)) << "after the next run:\n"
                                  << describe(after) << "without a crash:\n"
                                  << describe(unbundled(clean)) << od_test_take_output();
    }
  }

  // The next INBOUND from cron, and the next sending job (which packs
  // and sends the hub's own package should its plan have failed).
  static void next_jobs() {
    try {
      process_inbound(run_job());
      send_waiting_packages(run_job());
    } catch (const OdExitCalled&) {
    }
  }

  // Fails each of those steps in turn (an I/O error; the run goes on and
  // reports it, and the day's maintenance counts as done); the next jobs
  // must leave `clean`.
  template <class LayOut>
  void fail_each_step(LayOut lay_out, unsigned kinds, const std::string& part, const LeagueOutcome& clean) {
    const int steps = steps_on(lay_out, kinds, part);
    std::fprintf(stderr, "STEPS %s %d\n", part.c_str(), steps);
    ASSERT_GT(steps, 0) << part;
    for (int nth = 1; nth <= steps; ++nth) {
      SCOPED_TRACE("failing step " + std::to_string(nth) + " of " + std::to_string(steps) + " on " + part);
      lay_out();
      {
        plat::FileFaults faults;
        faults.fail({.steps = kinds, .nth = nth, .error = EIO, .path_part = part});
        day_check();
        ASSERT_EQ(faults.failures(), 1);
      }
      fresh_program();
      next_jobs();
      LeagueOutcome after = unbundled(outcome());
      ASSERT_TRUE(after == unbundled(clean)) << "after the next run:\n"
                                             << describe(after) << "without the failure:\n"
                                             << describe(unbundled(clean)) << od_test_take_output();
    }
  }
};

TEST_F(CrashBundleSteps, AHubThatDiesWhileBundlingItsForwards) {
  auto lay_out = [this] { lay_out_hub(); };
  lay_out();
  day_check();
  LeagueOutcome clean = outcome();
  ASSERT_TRUE(clean.faults.empty()) << describe(clean);
  // Every member gets the hub's own package and the other members' two in
  // one bundle, or the one owed alone.
  for (int to = 2; to <= kBbss; ++to) {
    ASSERT_EQ(clean.copies[to].size(), 2u) << describe(clean);
    int bundles = 0;
    for (const std::string& c : clean.copies[to]) bundles += c.rfind("bundle of", 0) == 0;
    EXPECT_EQ(bundles, to <= 3 ? 0 : 1) << "to " << to << "\n" << describe(clean);
  }
  // A write that a flush has still to force is lost with any crash before
  // that flush: the flushes, the renames that commit and the removals are
  // the steps between which a run can die with something new on the disk.
  const unsigned between = plat::STEP_SYNC | plat::STEP_RENAME | plat::STEP_REMOVE | plat::STEP_MAKE_DIRECTORY;
  // The bundles made and committed, and the plans of their packages and
  // of the bundles (the copies and netmails that follow are sent by the
  // steps of any package: crash_send_steps_test.cpp).
  crash_at_each_step(lay_out, between | plat::STEP_WRITE, "BUNDLING", clean);
  crash_at_each_step(lay_out, between, "SENDS", clean);
}

TEST_F(CrashBundleSteps, AHubWhoseDiskFailsAWriteWhileBundling) {
  auto lay_out = [this] { lay_out_hub(); };
  lay_out();
  day_check();
  LeagueOutcome clean = outcome();
  ASSERT_TRUE(clean.faults.empty()) << describe(clean);
  // A write that fails within a batch fails the batch as its flush would:
  // the flushes and the renames stand for the writes before them.
  fail_each_step(lay_out, plat::STEP_MAKE_DIRECTORY | plat::STEP_WRITE | plat::STEP_SYNC | plat::STEP_RENAME,
                 "BUNDLING", clean);
  fail_each_step(lay_out, plat::STEP_SYNC, "SENDS", clean);
}

TEST_F(CrashBundleSteps, AMemberThatDiesWhileOpeningABundle) {
  auto lay_out = [this] { lay_out_member(); };
  lay_out();
  day_check();
  LeagueOutcome clean = outcome();
  ASSERT_TRUE(clean.faults.empty()) << describe(clean);
  // Yan has one message from each of the four packages, and PLAYER.DAT
  // every sender's player.
  const std::string box = clean.mailboxes["0.MSG"];
  for (const char* from : {"P1", "P3", "P4", "P5"}) {
    size_t at = box.find(std::string(from) + '\0');
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(box.find(std::string(from) + '\0', at + 1), std::string::npos) << from << " twice";
  }
  EXPECT_EQ(player_dat::live_handles(clean.players), (std::vector<std::string>{"P1", "P3", "P4", "P5", "Yan"}));
  // The bundle opened into the inbound directory, and what follows there.
  crash_at_each_step(lay_out, plat::STEPS_THAT_WRITE, "inbound/", clean);
}

}  // namespace
}  // namespace league_test
