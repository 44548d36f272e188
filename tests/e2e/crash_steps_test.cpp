// A run that dies at any step -- a kill -9, a power cut -- and the run after
// it leave what one run without the crash leaves: the same PLAYER.DAT, the
// same mailboxes, the same day, the same package copies in OUTBOUND each
// with its one netmail, and no work file behind.
//
// Each run is a child process of the test, forked on the memory link; the
// platform's file table (plat::FileFaults) ends it at its nth step that
// writes (before that step is made), once as a kill there would and once
// as a power cut would: what was not forced to the disk is then dropped or
// torn, and names not forced in their directory undone.  The test then
// runs the next run itself, the way the next door start or cron job would,
// and compares the game directory with that of a run without a crash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "core/game.h"
#include "doorkit/door_kit.h"
#include "frame/program_state.h"
#include "league/league_jobs.h"
#include "league/league_outcome_test_support.h"
#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "platform/file_faults.h"
#include "tests/e2e/crash_support.h"
#include "league/reset_record.h"
#include "records/player_dat_test_support.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

using league_test::league_message;

constexpr const char* kYesterday = "01/01/99\n";


std::string day_bytes(int16_t day) {
  return std::string{static_cast<char>(day & 0xff), static_cast<char>((day >> 8) & 0xff)};
}

// The crash points from the first step on a path holding `from` to the
// first after it on a path holding `to` (empty: from the start, to the end).
struct CrashWindow {
  std::string from, to;
};

// The hub of a wagon wheel of three BBSs on a day with mail waiting.
class CrashSteps : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    configure();
  }

  void configure() {
    use_league_directories();
    std::snprintf(od_control.system_name, sizeof od_control.system_name, "BBS %d", this_bbs_);
    become_in_wheel_of_three(this_bbs_);
  }
  int this_bbs_ = 1;  // the wagon wheel's hub

  // A fresh program in a fresh game directory.
  void lay_out(const std::function<void()>& scene) {
    empty_game_directory();
    fresh_program();
    scene();
  }
  void fresh_program() {
    crash_support::start_program(dir_);
    configure();
  }

  // Two members' packages (one of them delivered twice), a message waiting
  // to go out, and the day to move.
  static constexpr int32_t kStamp = 1700000000;
  void a_day_with_mail() {
    write_file("INTERBBS.CFG", "LinkWith 1:1/1\n");
    write_file("CURRENT.DAY", day_bytes(9));
    write_file("QEL_ZR_D.DAT", kYesterday);
    write_file("PLAYER.DAT",
               player_dat::numbered_file_bytes({make_player("Zed", "Zed Local", 1, 8, 5), make_player("Ann", "Ann Real", 2, 8, 100),
                                                make_player("Bob", "Bob Local", 1, 9, 7)}));
    std::string from_two = make_zip(
        {{"QEL_ZR_R.DAT", route_record_bytes(2, kStamp)},
         {"QEL_ZR_P.DAT", player_bytes({make_player("Annie", "Ann Real", 2, 9, 900), make_player("Newt", "Newt Far", 2, 9, 50)})},
         {"QEL_ZR_M.1", league_message("Zed", "Zed Local", "Annie", "Hello Zed") +
                            league_message("Bob", "Bob Local", "Annie", "Hello Bob") +
                            league_message("Nobody", "No One", "Annie", "Lost")},
         {"FROMBBS.DAT", "1:1/2\n"}});
    write_file("inbound/ZR010101.001", from_two);
    write_file("inbound/ZR010199.001", from_two);  // the mailer delivered it twice
    write_file("inbound/ZR010102.001",
               make_zip({{"QEL_ZR_R.DAT", route_record_bytes(3, kStamp - 60)},
                         {"QEL_ZR_P.DAT", player_bytes({make_player("Cat", "Cat Far", 3, 9, 70)})},
                         {"QEL_ZR_M.1", league_message("Zed", "Zed Local", "Cat", "Meow")},
                         {"FROMBBS.DAT", "1:1/3\n"}}));
    LeagueMessage out;
    std::snprintf(out.recipient_handle, sizeof out.recipient_handle, "Annie");
    std::snprintf(out.recipient_real_name, sizeof out.recipient_real_name, "Ann Real");
    std::snprintf(out.message.sender_handle, sizeof out.message.sender_handle, "Zed");
    out.message.text = "Hello Ann";
    write_file("OUT/QEL_ZR_M.2", encode_league_message(out));
  }

  // The coordinator's reset with a member's package made after it.
  void a_reset_arrives() {
    write_file("CURRENT.DAY", day_bytes(30));
    write_file("PLAYER.DAT", player_dat::numbered_file_bytes({make_player("Old", "Old Local", 2, 30, 5),
                                                              make_player("Far", "Far Away", 3, 30, 9)}));
    write_file("0.MSG", encode_mailbox_record(MailboxRecord{}));
    int32_t now = static_cast<int32_t>(plat::now_seconds());
    write_file("inbound/ZR020101.001", make_zip({{"QEL_ZR_R.DAT", route_record_bytes(1, now - 120)},
                                                 {"QEL_ZR_N.DAT", reset_notice_bytes(RESET_SIGNATURE)},
                                                 {"FROMBBS.DAT", "1:1/1\n"}}));
    write_file("inbound/ZR020102.001",
               make_zip({{"QEL_ZR_R.DAT", route_record_bytes(3, now - 60)},
                         {"QEL_ZR_P.DAT", player_bytes({make_player("New", "New Far", 3, 0, 1)})},
                         {"QEL_ZR_M.2", league_message("Nobody", "No One", "New", "x")},
                         {"FROMBBS.DAT", "1:1/1\n"}}));
  }

  // The hub with packages of both members waiting, taken in one pass over
  // PLAYER.DAT: BBS 2's player in two of them (newer news in the later one,
  // older news of a newcomer), BBS 3's player of the same name, messages in
  // two of them, and one package delivered twice.
  void a_hub_with_many_packages() {
    write_file("PLAYER.DAT",
               player_dat::numbered_file_bytes({make_player("Zed", "Zed Local", 1, 8, 5), make_player("Ann", "Ann Real", 2, 8, 100)}));
    std::string first = make_zip(
        {{"QEL_ZR_R.DAT", route_record_bytes(2, kStamp)},
         {"QEL_ZR_P.DAT", player_bytes({make_player("Annie", "Ann Real", 2, 9, 900), make_player("Newt", "Newt Far", 2, 9, 50)})},
         {"QEL_ZR_M.1", league_message("Zed", "Zed Local", "Annie", "Hello Zed")},
         {"FROMBBS.DAT", "1:1/2\n"}});
    write_file("inbound/ZR010101.001", first);
    write_file("inbound/ZR010199.001", first);
    write_file("inbound/ZR010102.001",
               make_zip({{"QEL_ZR_R.DAT", route_record_bytes(2, kStamp + 60)},
                         {"QEL_ZR_P.DAT", player_bytes({make_player("Anna", "ann real", 2, 9, 950),
                                                        make_player("NewtOld", "Newt Far", 2, 8, 1)})},
                         {"FROMBBS.DAT", "1:1/2\n"}}));
    write_file("inbound/ZR010103.001",
               make_zip({{"QEL_ZR_R.DAT", route_record_bytes(3, kStamp + 30)},
                         {"QEL_ZR_P.DAT", player_bytes({make_player("Ann3", "Ann Real", 3, 9, 70)})},
                         {"QEL_ZR_M.1", league_message("Zed", "Zed Local", "Ann3", "Meow")},
                         {"FROMBBS.DAT", "1:1/3\n"}}));
  }

  LeagueOutcome outcome() const { return league_outcome(dir_, dir_ + "netmail/", dir_ + "inbound/"); }

  // Runs `job` in a child that dies at its `nth` write step, killed or by
  // a power cut (whose tears are seeded by `nth`); the child's exit status
  // (CRASH_EXIT_STATUS when it died there).
  int run_child(const std::function<void()>& job, unsigned steps, int nth, size_t partial, bool power_cut = false) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      plat::FileFaults faults;
      faults.fail({.steps = steps, .nth = nth, .partial_bytes = partial, .crash = true, .power_cut = power_cut,
                   .tear_seed = static_cast<unsigned>(nth)});
      try {
        job();
      } catch (const OdExitCalled&) {
      }
      std::_Exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int count_steps(const std::function<void()>& job, unsigned steps, const CrashWindow& window, int* first,
                  int* last) {
    plat::FileFaults counting;
    run_ignoring_exit(job);
    int n = 0;
    *first = 1;
    *last = counting.count(steps) + 1;
    bool opened = window.from.empty();
    for (const plat::FileFaults::Call& call : counting.calls()) {
      if (!(call.step & steps)) continue;
      ++n;
      if (!opened && call.path.find(window.from) != std::string::npos) {
        opened = true;
        *first = n;
      } else if (opened && !window.to.empty() && call.path.find(window.to) != std::string::npos) {
        *last = n;
        break;
      }
    }
    return counting.count(steps);
  }
  void run_ignoring_exit(const std::function<void()>& job) {
    try {
      job();
    } catch (const OdExitCalled&) {
    }
  }

  // Every crash point of `job` on `scene` among the steps of `steps` (with
  // `partial` bytes of a write still written), each followed by `next`,
  // against one run of `job` and `next` without a crash; within `window`
  // when one is given.  Each point is tried with a kill and with a power cut.
  void every_crash_point(const std::function<void()>& scene, const std::function<void()>& job,
                         const std::function<void()>& next, unsigned steps, size_t partial,
                         const CrashWindow& window = {}) {
    for (bool power_cut : {false, true}) {
      SCOPED_TRACE(power_cut ? "a power cut" : "a kill");
      every_crash_point(scene, job, next, steps, partial, window, power_cut);
      if (::testing::Test::HasFailure()) return;
    }
  }
  void every_crash_point(const std::function<void()>& scene, const std::function<void()>& job,
                         const std::function<void()>& next, unsigned steps, size_t partial,
                         const CrashWindow& window, bool power_cut) {
    lay_out(scene);
    int first = 1, last = 0;
    int count = count_steps(job, steps, window, &first, &last);
    run_ignoring_exit(next);
    LeagueOutcome clean = outcome();
    ASSERT_TRUE(clean.faults.empty()) << describe(clean);
    ASSERT_GT(count, 10);
    ASSERT_LT(first, last) << "the window holds no step";
    int crashed = 0;
    for (int n = first; n <= last; ++n) {
      lay_out(scene);
      int status = run_child(job, steps, n, partial, power_cut);
      if (status == plat::CRASH_EXIT_STATUS) ++crashed;
      else ASSERT_EQ(0, status) << "step " << n;
      fresh_program();
      run_ignoring_exit(next);
      LeagueOutcome after = outcome();
      EXPECT_TRUE(after == clean) << "died at step " << n << " of " << count
                                  << (partial ? " (a write cut short)" : "") << "\nafter the next run:\n"
                                  << describe(after) << "without a crash:\n" << describe(clean)
                                  << od_test_take_output();
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(crashed, std::min(last, count) - first + 1) << "every step was a crash point";
  }
};

TEST_F(CrashSteps, ADailyMaintenanceThatDiesAtAnyStep) {
  // The day check of the next start (a caller or a sysop job) finishes the
  // day; it moves the day once, takes every package once and sends every
  // copy once.
  auto day_check = [] { daily_maintenance_if_due(run_job(), nullptr); };
  every_crash_point([this] { a_day_with_mail(); }, day_check, day_check, plat::STEPS_THAT_WRITE, 0);
}

TEST_F(CrashSteps, ADailyMaintenanceThatDiesInTheMiddleOfAWrite) {
  auto day_check = [] { daily_maintenance_if_due(run_job(), nullptr); };
  every_crash_point([this] { a_day_with_mail(); }, day_check, day_check, plat::STEP_WRITE, 1);
}

// Dying while the merged PLAYER.DAT is written, after it lands and before
// the packages are kept in IN/TAKEN, or between their history and their
// messages: the next run takes what is left, and the merge of what it takes
// again gives the same file.
TEST_F(CrashSteps, AnInboundRunOfSeveralPackagesThatDiesAtAnyStep) {
  auto inbound = [] { process_inbound(run_job()); };
  // From the merged file's first write to the first message delivered.
  const CrashWindow merge_to_messages{"PLAYER.DAT.NEW", ".MSG"};
  every_crash_point([this] { a_hub_with_many_packages(); }, inbound, inbound, plat::STEPS_THAT_WRITE, 0,
                    merge_to_messages);
  every_crash_point([this] { a_hub_with_many_packages(); }, inbound, inbound, plat::STEP_WRITE, 1, merge_to_messages);
}

TEST_F(CrashSteps, AnInboundRunThatDiesAtAnyStepOfAReset) {
  this_bbs_ = 2;  // a member of the wagon wheel
  auto inbound = [] { process_inbound(run_job()); };
  every_crash_point([this] { a_reset_arrives(); }, inbound, inbound, plat::STEPS_THAT_WRITE, 0);
}

// A caller who joins between a run that died in the middle of a reset and
// the next league run joins the new tournament: his start finishes the reset
// first, and no later run takes his record.  (One who joins before the
// reset began joins the old tournament, which the reset then ends.)
TEST_F(CrashSteps, AResetThatDiedIsFinishedBeforeACallerJoins) {
  this_bbs_ = 2;
  auto inbound = [] { process_inbound(run_job()); };
  auto a_caller_joins_then_inbound = [this] {
    stamp_calendar_day();  // today's maintenance is done: only the reset is left
    daily_maintenance_if_due(run_job(), nullptr);
    int16_t account = static_cast<int16_t>(read_file("PLAYER.DAT").size() / PLAYER_RECORD_SIZE);
    save_player(make_player("Joe", "Joe Joiner", 2, 0, 3), account, TARGET_PLAYER_FILE);
    process_inbound(run_job());
  };
  // From the last tournament's bulletins (the reset's record says it has
  // begun) to the package's next step.
  const CrashWindow the_reset{"LST15PLY", "/STATE"};
  lay_out([this] { a_reset_arrives(); });
  int first = 1, last = 0;
  int count = count_steps(inbound, plat::STEPS_THAT_WRITE, the_reset, &first, &last);
  ASSERT_LT(first, last) << "the window holds no step of " << count;
  for (int point = 2 * first; point <= 2 * last + 1; ++point) {
    const int n = point / 2;
    const bool power_cut = point % 2;
    SCOPED_TRACE(power_cut ? "a power cut" : "a kill");
    lay_out([this] { a_reset_arrives(); });
    ASSERT_EQ(run_child(inbound, plat::STEPS_THAT_WRITE, n, 0, power_cut), plat::CRASH_EXIT_STATUS) << "step " << n;
    fresh_program();
    run_ignoring_exit(a_caller_joins_then_inbound);
    EXPECT_EQ(player_dat::live_handles(read_file("PLAYER.DAT")), (std::vector<std::string>{"Joe", "New"}))
        << "died at step " << n << " of " << count << "\n" << od_test_take_output();
    EXPECT_EQ(read_reset_record().step, ResetStep::Done) << "step " << n;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace league_test
