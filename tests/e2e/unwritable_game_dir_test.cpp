// The sysop jobs in a game directory that the job's user may not write (the
// directory of another user, made by `sudo qelzr-setup`, say): every job
// that had something to write ends with exit code 1, names the file it
// could not write and gives the system's reason, and none of them blames
// another node.  The jobs run in this process, from the batch prefix to
// od_exit, with the platform's file calls refused under the game directory
// as the system refuses them to a user without the right to write there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/byte_order.h"
#include "core/game.h"
#include "core/whole_file.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "frame/startup.h"
#include "gamesdk/crypto.h"
#include "platform/file_faults.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/records_test_support.h"
#include "tests/harness/harness.h"
#include "tests/harness/programs.h"
#include "tests/harness/unit_game_dir.h"

namespace {

constexpr int kReturned = -1000;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UnwritableGameDir : public UnitGameDir {
 protected:
  // What every job finds: two players, day 4, today's stamp (so no job
  // runs the daily maintenance first unless it is MAINTAIN).
  void lay_out() {
    for (const std::string& name : plat::list_directory(dir_, "*", false)) plat::remove_tree(dir_ + name);
    for (const char* sub : {"IN", "OUT", "OUTBOUND"}) plat::make_directory(dir_ + sub);
    PlayerRecord one = records_test::player("One", 10), two = records_test::player("Two", 20);
    write_file("PLAYER.DAT", player_dat::numbered_file_bytes({one, two}));
    std::string day;
    append_le16(&day, 4);
    write_file("CURRENT.DAY", day);
    write_file("QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
    od_control.node = 1;
    od_control.config_file.clear();
    od_control.log_file.clear();
    od_test_take_output();
  }

  // The job of `mode` with every step that would change the game directory
  // refused with `error`; its exit code and what it showed.
  std::pair<int, std::string> run_refused(RunMode mode, int error, const std::string& keys = "") {
    od_test_feed_keys(keys);
    plat::FileFaults faults;
    faults.fail({.steps = plat::STEPS_REFUSED_READ_ONLY, .nth = 1, .error = error, .lasting = true,
                 .path_part = dir_});
    int code = run([mode] { run_batch_mode(mode); });
    return {code, od_test_take_output()};
  }
};

TEST_F(UnwritableGameDir, EachJobInADirectoryItMayNotWriteFailsAndSaysWhy) {
  std::string why;
  const bool keys_can_be_made = crypto_ready(&why);
  struct Case {
    RunMode mode;
    std::string keys;     // what the sysop types
    std::string file;     // the file the job names
    const char* message;  // how it names it
  } cases[] = {
      {RunMode::Maintain, "", "QEL_ZR_D.LCK", "Cannot use the maintenance lock "},
      {RunMode::Bulletins, "", "TOP15PLY.ASC", "Unable to write "},
      {RunMode::Route, "", "ROUTEINF.DAT", "ERROR CREATING "},
      {RunMode::Inbound, "", "QEL_ZR_I.LCK", "Cannot use the league lock "},
      {RunMode::Outbound, "", "QEL_ZR_I.LCK", "Cannot use the league lock "},
      {RunMode::Delete, "nOne\ryy", "PLAYER.DAT", "ERROR OPENING "},
      {RunMode::Keygen, "", "QEL_ZR.KEY", "Could not write "},
  };
  for (int error : {EACCES, EROFS}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(run_mode_name(c.mode)) + ", " + std::strerror(error));
      if (c.mode == RunMode::Keygen && !keys_can_be_made) {
        ADD_FAILURE() << "libgcrypt is needed for KEYGEN: " << why;
        continue;
      }
      lay_out();
      auto [code, out] = run_refused(c.mode, error, c.keys);
      EXPECT_EQ(1, code) << out;
      const std::string reason = std::strerror(error);
      EXPECT_TRUE(holds(out, c.message)) << out;
      EXPECT_TRUE(holds(out, c.file)) << out;
      EXPECT_TRUE(holds(out, reason)) << "the system's reason: " << out;
      EXPECT_FALSE(holds(out, "Another node")) << out;
    }
  }
}

// The bulletins a job could not write are named each with the reason; the
// job's closing line stays as it has always been, and the exit code says
// what happened.
TEST_F(UnwritableGameDir, BulletinsThatCannotBeWrittenEndTheJobAsAFailure) {
  lay_out();
  plat::FileFaults faults;
  faults.fail({.steps = plat::STEP_OPEN_WRITE, .nth = 1, .error = EACCES, .lasting = true, .path_part = "TOP15"});
  int code = run([] { run_batch_mode(RunMode::Bulletins); });
  std::string out = od_test_take_output();
  EXPECT_EQ(1, code) << out;
  EXPECT_TRUE(holds(out, "Unable to write " + dir_ + "TOP15PLY.ASC: Permission denied")) << out;
  EXPECT_TRUE(holds(out, "Unable to write " + dir_ + "TOP15BBS.ANS: Permission denied")) << out;
  EXPECT_TRUE(holds(out, "All finished creating score files")) << out;
}

}  // namespace

namespace harness {
namespace {

std::string whole(const std::string& path) {
  std::string bytes;
  read_whole_file(path, NO_FILE_LIMIT, &bytes);
  return bytes;
}

// The real QEL_ZR, as cron runs it for a user who may read the game
// directory but not write it (everything in it root's, mode 644 and 755,
// as `sudo qelzr-setup` leaves it): MAINTAIN and BULLETINS end with 1 and
// name the file and the reason.
TEST(UnwritableGameDirForReal, CronJobsOfAnotherUserEndWithOneAndSayWhy) {
  const std::string setpriv = find_program("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "needs setpriv (util-linux) to run a job as nobody";
  if (geteuid() != 0) GTEST_SKIP() << "needs root for setpriv to run a job as nobody";
  GameDir dir;
  dir.stamp_today();
  for (const char* sub : {"IN", "OUT", "OUTBOUND"}) dir.make_dir(sub);
  // A copy: nobody may not reach the build directory.
  ASSERT_TRUE(plat::copy_file(build_dir() + "QEL_ZR", dir.file("QEL_ZR"), false));
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  for (const std::string& name : dir.list_files()) chmod(dir.file(name).c_str(), dir.is_directory(name) ? 0755 : 0644);
  chmod(dir.file("QEL_ZR").c_str(), 0755);
  struct Case {
    const char* job;
    std::string says;
  } cases[] = {
      {"MAINTAIN", "Cannot use the maintenance lock " + dir.file("QEL_ZR_D.LCK") + ": Permission denied"},
      {"BULLETINS", "Unable to write " + dir.file("TOP15PLY.ASC") + ": Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job);
    const std::string output = dir.path().substr(0, dir.path().size() - 1) + "." + c.job + ".out";
    std::optional<int> code = run_program({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                           dir.file("QEL_ZR"), c.job},
                                          output, "", 60000);
    std::string text = whole(output);
    std::remove(output.c_str());
    ASSERT_TRUE(code.has_value()) << text;
    ASSERT_NE(126, *code) << "nobody cannot reach " << dir.path() << " (set TMPDIR to a directory all may enter)";
    EXPECT_EQ(1, *code) << text;
    EXPECT_NE(std::string::npos, text.find(c.says)) << text;
    EXPECT_EQ(std::string::npos, text.find("Another node")) << text;
  }
}

}  // namespace
}  // namespace harness
