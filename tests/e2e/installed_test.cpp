// The installation: the modes of what the programs make under the sysop's
// umask; qelzr-setup (the source tree's scripts/make-gamedir.sh) giving a
// game directory to the doors' user, refusing a user or group that is not
// there, and saying what to give to whom when root runs it without one; and
// a caller who plays through the installed program, which runs only when
// ZR_INSTALLED_GAMEDIR names a game directory made by the installed
// qelzr-setup (scripts/package-test.sh sets it up).
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"
#include "tests/harness/programs.h"

namespace harness {
namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The permission bits of `path` itself (a link is not followed), in octal
// as ls and chmod write them; "missing" when there is no such entry.
std::string mode_of(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

// Runs `argv` with the umask `mask` (the child inherits it); this process
// keeps its own.
struct Outcome {
  std::optional<int> code;
  std::string out;
  std::string err;
};
Outcome run_with_umask(mode_t mask, const std::vector<std::string>& argv, const std::string& scratch) {
  mode_t before = ::umask(mask);
  Outcome r;
  r.code = run_program(argv, scratch + "out.txt", scratch + "err.txt", 60000);
  ::umask(before);
  r.out = read_all(scratch + "out.txt");
  r.err = read_all(scratch + "err.txt");
  return r;
}

struct UmaskCase {
  mode_t umask;
  const char* file_mode;
  const char* dir_mode;
};

TEST(GameDirectoryModes, WhatTheProgramsMakeIsTheGroupsWhereTheUmaskLetsTheGroupRead) {
  const UmaskCase cases[] = {
      {022, "0664", "0775"},  // the usual umask: the group may write all the same
      {002, "0664", "0775"},
      {027, "0660", "0770"},  // others shut out, the group may write
      {077, "0600", "0700"},  // a sysop who keeps it private keeps it so
  };
  // QEL_ZR32 under each (it does not pause), QEL_ZR, the program of the
  // guide's cron lines, under the usual one.
  struct Run {
    std::string program;
    UmaskCase c;
  };
  std::vector<Run> runs = {{"QEL_ZR", cases[0]}};
  for (const UmaskCase& c : cases) runs.push_back({"QEL_ZR32", c});
  std::string env = find_program("env");
  if (env.empty()) GTEST_SKIP() << "env(1) is not installed";
  for (const Run& run : runs) {
    const UmaskCase& c = run.c;
    SCOPED_TRACE(run.program + " under umask 0" + std::to_string(c.umask >> 3) + std::to_string(c.umask & 7));
    GameDir dir;
    // Through a link in the game directory, as qelzr-setup makes it:
    // QEL_ZR takes its game directory from that path, QEL_ZR32 from the
    // working directory (env -C sets it).
    ASSERT_EQ(0, symlink((build_dir() + run.program).c_str(), dir.file(run.program).c_str()));
    Outcome r = run_with_umask(c.umask, {env, "-C", dir.path(), dir.file(run.program), "MAINTAIN"},
                               dir.file("scratch-"));
    ASSERT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
    for (const char* file : {"CURRENT.DAY", "QEL_ZR_D.DAT", "QEL0.LOG"})
      EXPECT_EQ(c.file_mode, mode_of(dir.file(file))) << file;
    for (const char* sub : {"IN", "OUT", "OUTBOUND"}) EXPECT_EQ(c.dir_mode, mode_of(dir.file(sub))) << sub;
  }
}

// The set-up command, the programs, the art and the sample league file,
// copied into a directory of the test's own (as the package lays them out
// beside each other), so that another user can reach them wherever the
// source tree and the build are.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, chmod(parent_.path().c_str(), 0755));
    struct Shipped {
      std::string from, to;
    };
    const std::string source = std::string(ZR_SOURCE_DIR) + "/";
    const Shipped files[] = {
        {source + "scripts/make-gamedir.sh", setup_},
        {source + "samples/INTERBBS.CFG.sample", parent_.file("samples/INTERBBS.CFG.sample")},
        {build_dir() + "QEL_ZR", shipped_ + "QEL_ZR"},
        {build_dir() + "QEL_ZR32", shipped_ + "QEL_ZR32"},
        {build_dir() + "QEL_ANS.ART", shipped_ + "QEL_ANS.ART"},
        {build_dir() + "QEL_ASC.ART", shipped_ + "QEL_ASC.ART"},
    };
    for (const char* sub : {"scripts", "samples", "shipped"}) ASSERT_EQ(0, mkdir(parent_.file(sub).c_str(), 0755));
    for (const Shipped& f : files) {
      ASSERT_TRUE(plat::copy_file(f.from, f.to, false)) << f.from;
      ASSERT_EQ(0, chmod(f.to.c_str(), 0755));
    }
    setenv("ZR_BUILD", shipped_.c_str(), 1);
    if (const passwd* pw = getpwnam("nobody")) {
      nobody_uid_ = pw->pw_uid;
      nobody_gid_ = pw->pw_gid;
      if (const group* gr = getgrgid(pw->pw_gid)) nobody_ = std::string("nobody:") + gr->gr_name;
    }
  }
  void TearDown() override { unsetenv("ZR_BUILD"); }

  Outcome setup(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {setup_};
    argv.insert(argv.end(), options.begin(), options.end());
    return run_with_umask(022, argv, parent_.file("setup-"));
  }
  // Runs `argv` as the user nobody, in nobody's own group alone.
  Outcome as_nobody(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {setpriv_, "--reuid=" + std::to_string(nobody_uid_), "--regid=" + std::to_string(nobody_gid_), "--clear-groups"});
    return run_with_umask(022, argv, parent_.file("nobody-"));
  }
  // True when this test can hand files to the user nobody and run a
  // program as that user.
  bool can_switch_users() {
    if (geteuid() != 0 || nobody_.empty()) return false;
    setpriv_ = find_program("setpriv");
    return !setpriv_.empty();
  }

  GameDir parent_;
  std::string setup_ = parent_.file("scripts/make-gamedir.sh");
  std::string shipped_ = parent_.file("shipped/");
  std::string game_ = parent_.file("zarlo");
  std::string setpriv_;
  std::string nobody_;  // "nobody:<its group>"
  uid_t nobody_uid_ = 0;
  gid_t nobody_gid_ = 0;
};

// Every entry under `dir` (itself included), links as links.
std::vector<std::string> entries_under(const std::string& dir) {
  std::vector<std::string> all = {dir};
  for (const std::string& name : plat::list_directory(dir, "*", false)) {
    std::string path = dir + "/" + name;
    if (plat::is_directory(path) && !plat::is_symlink(path)) {
      for (const std::string& below : entries_under(path)) all.push_back(below);
    } else {
      all.push_back(path);
    }
  }
  return all;
}

TEST_F(Setup, GivesTheDirectoryToTheDoorsUserWhoThenRunsTheJobs) {
  if (!can_switch_users()) GTEST_SKIP() << "needs root, a user nobody and setpriv(1) to run a job as another user";
  Outcome r = setup({"--user", "nobody", game_});
  ASSERT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("owner:        " + nobody_ + " ")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("chown")) << r.out;

  std::vector<std::string> entries = entries_under(game_);
  EXPECT_GE(entries.size(), 15u);  // the links, the art, the key, IN, OUT, ...
  for (const std::string& path : entries) {
    struct stat st;
    ASSERT_EQ(0, lstat(path.c_str(), &st)) << path;
    EXPECT_EQ(nobody_uid_, st.st_uid) << path;
    EXPECT_EQ(nobody_gid_, st.st_gid) << path;
    if (S_ISDIR(st.st_mode)) {
      EXPECT_EQ("2775", mode_of(path)) << path;
    }
  }
  EXPECT_EQ("0600", mode_of(game_ + "/QEL_ZR.KEY"));
  for (const char* file : {"QEL_ZR.CFG", "QEL_ANS.ART", "INTERBBS.CFG.sample", "netmail/1.msg"})
    EXPECT_EQ("0664", mode_of(game_ + "/" + file)) << file;

  // The doors' user runs the daily job in it, and reads its own key.
  r = as_nobody({game_ + "/QEL_ZR", "MAINTAIN"});
  EXPECT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
  EXPECT_EQ(std::string("\x01\x00", 2), read_all(game_ + "/CURRENT.DAY"));  // day 1
  r = as_nobody({game_ + "/QEL_ZR", "KEYGEN"});
  EXPECT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("LinkKey")) << r.out;

  // Run again after an upgrade: the key stays the one the league knows.
  std::string key = read_all(game_ + "/QEL_ZR.KEY");
  r = setup({"--user", nobody_, game_});
  ASSERT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
  EXPECT_EQ(key, read_all(game_ + "/QEL_ZR.KEY"));
}

TEST_F(Setup, RootWithoutAUserIsToldWhatToGiveToWhom) {
  if (!can_switch_users()) GTEST_SKIP() << "needs root and a user nobody to give files to another user";
  Outcome r = setup({game_});
  ASSERT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("chown -R -h USER:GROUP " + game_ + "\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("--user USER:GROUP " + game_ + "\n")) << r.out;

  // A directory that already belongs to the doors' user, to which root
  // added files: the command names that user.
  ASSERT_EQ(0, chown(game_.c_str(), nobody_uid_, nobody_gid_));
  r = setup({game_});
  ASSERT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("chown -R -h " + nobody_ + " " + game_ + "\n")) << r.out;

  // Once everything is the doors' user's, there is nothing to say.
  r = setup({"--user", "nobody", game_});
  ASSERT_EQ(std::optional<int>(0), r.code);
  r = setup({game_});
  ASSERT_EQ(std::optional<int>(0), r.code) << r.out << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("chown")) << r.out;
}

TEST_F(Setup, RefusesAUserOrGroupThatIsNotThereAndMakesNothing) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  const Case cases[] = {
      {{"--user", "zr-no-such-user"}, "there is no user zr-no-such-user on this system"},
      {{"--user", "root:zr-no-such-group"}, "there is no group zr-no-such-group on this system"},
      {{"--user", ":root"}, "--user names no user"},
      {{"--user=-x"}, "there is no user -x on this system"},
      {{"--owner", "root"}, "unknown option --owner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> options = c.options;
    options.push_back(game_);
    Outcome r = setup(options);
    EXPECT_EQ(std::optional<int>(2), r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    EXPECT_FALSE(plat::file_exists(game_));
  }
  if (!can_switch_users()) GTEST_SKIP() << "needs root, a user nobody and setpriv(1) to try it as another user";
  Outcome r = as_nobody({setup_, "--user", "root", game_});
  EXPECT_EQ(std::optional<int>(2), r.code) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.err.find("only root may give the game directory to root")) << r.err;
  EXPECT_FALSE(plat::file_exists(game_));
}

TEST_F(Setup, SaysSoWhenItFindsNoProgramsAndMakesNothing) {
  setenv("ZR_BUILD", parent_.file("samples/").c_str(), 1);  // no programs there
  Outcome r = setup({game_});
  EXPECT_EQ(std::optional<int>(1), r.code) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.err.find("the programs QEL_ZR and QEL_ZR32 are not in " + parent_.file("samples/")))
      << r.err;
  EXPECT_FALSE(plat::file_exists(game_));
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
