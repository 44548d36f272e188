// Start and end of the kit: the command line, od_init with drop and
// configuration files, the choice of link, and the ends of a call.  Whatever
// starts a link or ends the process runs in a forked child.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "doorkit/kit_internal.h"
#include "doorkit/link_common.h"
#include "doorkit/telnet.h"
#include "doorkit/test_util.h"

namespace {

using kit_test::read_file;
using kit_test::run_in_child;
using kit_test::TempDir;

// Assigning a fresh OdControl resets the control block, but the mark that -N was given is a
// separate global and has to be cleared by hand. Left set by one test, it would follow into the
// next one and into the children forked there.
void reset_kit() {
  od_control = OdControl{};
  kit::node_from_command_line = false;
}

std::string door32(const char* comm, const char* handle, const char* minutes = "30",
                   const char* node = "2") {
  return std::string(comm) + "\r\n" + handle + "\r\n38400\r\nSome BBS 1.0\r\n4\r\nJane Doe\r\nJD\r\n30\r\n" +
         minutes + "\r\n1\r\n" + node + "\r\n";
}

// ---- the command line -------------------------------------------------------

TEST(ParseCmdLine, TakesTheKitOptionsAndIgnoresEverythingElse) {
  reset_kit();
  // A value may follow as its own word (-N 5) or be joined to its letter (-H12). The count of 8
  // passed below leaves out the closing null pointer.
  const char* argv[] = {"QEL_ZR", "MAINTAIN", "-N", "5", "-D", "/bbs/node5/", "-H12", "BINKLEY", nullptr};
  od_parse_cmd_line(8, const_cast<char**>(argv));
  EXPECT_EQ(od_control.node, 5);
  EXPECT_TRUE(kit::node_from_command_line);
  EXPECT_EQ(od_control.drop_path, "/bbs/node5/");
  EXPECT_EQ(od_control.socket_fd, 12);
  EXPECT_FALSE(od_control.local_mode);
}

TEST(ParseCmdLine, SingleTextIsSplitOnBlanks) {
  reset_kit();
  // This form takes one text without a program name, so the very first word is already read as an
  // option. It mixes a tab with blanks, small with capital letters and a slash with a dash.
  od_parse_cmd_line("  -n 3\t-L   /H7  -d/tmp/DOOR.SYS route ");
  EXPECT_EQ(od_control.node, 3);
  EXPECT_TRUE(od_control.local_mode);
  EXPECT_EQ(od_control.socket_fd, 7);
  EXPECT_EQ(od_control.drop_path, "/tmp/DOOR.SYS");
}

TEST(ParseCmdLine, PathsAndModeWordsAreNotTakenForOptions) {
  reset_kit();
  // Each word starts like an option but is none: a path beginning with /n, a longer word beginning
  // with L, and -N without a number after it. A rejected -N must leave node_from_command_line
  // false as well as the node at 0.
  od_parse_cmd_line("/node1/DOOR.SYS /local -N MAINTAIN -Nx -LOCAL");
  EXPECT_EQ(od_control.node, 0);
  EXPECT_FALSE(kit::node_from_command_line);
  EXPECT_FALSE(od_control.local_mode);
  EXPECT_EQ(od_control.drop_path, "");
  EXPECT_EQ(od_control.socket_fd, -1);
}

TEST(ParseCmdLine, HelpPrintsTheOptionsAndEndsWithCodeOne) {
  TempDir dir;
  for (const char* word : {"/?", "-?"}) {
    std::string out = dir.file("help.txt");
    // The help text ends the process, so it is asked for in a child. Descriptor 1 is turned to a
    // file there, and the parent reads the text once the child has gone. The _exit(0) at the end
    // gives a code other than the expected 1 if the parser returns.
    int code = run_in_child([&] {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      od_control.program_name = "Some Door";
      od_control.version_text = "Version 9.99";
      char prog[] = "QEL_ZR32";
      char* argv[] = {prog, const_cast<char*>(word), nullptr};
      od_parse_cmd_line(2, argv);
      _exit(0);  // not reached
    });
    EXPECT_EQ(code, 1) << word;
    EXPECT_NE(read_file(out).find("-N x"), std::string::npos) << word;
    // Calling rfind with position 0 matches at the very start or nowhere, so this checks that
    // program name, version and an empty line open the text.
    EXPECT_EQ(read_file(out).rfind("Some Door\nVersion 9.99\n\n", 0), 0u) << read_file(out);
  }
  EXPECT_EQ(run_in_child([] { od_parse_cmd_line("-N 1 /?"); }), 1);
}

// ---- od_init: drop file, configuration, link ----------------------------------

// Runs od_init in a child and writes what it found to a report file.
std::string init_report(const TempDir& dir, const std::function<void()>& setup, int* code) {
  std::string report = dir.file("report.txt");
  // The tests call this several times with one directory. With the old report gone, a child that
  // ends inside od_init leaves nothing to read, and the caller gets an empty text instead of the
  // result of the run before.
  plat::remove_file(report);
  *code = run_in_child([&] {
    int err = open(dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    // With /dev/null as its input, the child finds no terminal to switch to raw mode and takes no
    // keys from whoever runs the tests.
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    reset_kit();
    od_control.config_file = dir.file("QEL_ZR.CFG");
    od_control.log_file = dir.file("QEL1.LOG");
    // The caller's setup runs after the reset and the default file names, so that it can replace
    // them and its parsed options are not wiped. It has to come before od_init, which acts on
    // them.
    setup();
    od_init();
    FILE* f = fopen(report.c_str(), "w");
    const char* link = od_control.link == OdLink::Socket ? "socket"
                       : od_control.link == OdLink::Stdio ? "stdio"
                                                          : "local";
    // The fields are link, user, system, sysop, node, minutes, ANSI, local mode and handle. An
    // unset name shows as nothing between two bars, so "socket|Jane Doe|||3" means no system and
    // no sysop name.
    fprintf(f, "%s|%s|%s|%s|%d|%d|%d|%d|%s", link, od_control.user_name, od_control.system_name,
            od_control.sysop_name, od_control.node, od_control.user_timelimit, od_control.user_ansi ? 1 : 0,
            od_control.local_mode ? 1 : 0, od_control.user_handle);
    fclose(f);
    // _exit flushes no stdio buffers, so the report has to be closed first. It also keeps output
    // buffered by the parent before the fork from being written a second time.
    _exit(0);
  });
  return read_file(report);
}

TEST(OdInit, Door32WithoutAUsableSocketUsesStandardIo) {
  TempDir dir;
  dir.write("QEL_ZR.CFG", "SystemName The Zarlo BBS\nSysopName Sam\nBBSDir " + dir.path() + "\n");
  int code = 0;
  dir.write("door32.sys", door32("2", "-1"));
  EXPECT_EQ(init_report(dir, [] {}, &code), "stdio|Jane Doe|The Zarlo BBS|Sam|2|30|1|0|JD");
  EXPECT_EQ(code, 0);
  EXPECT_NE(read_file(dir.file("QEL1.LOG")).find("not an open socket"), std::string::npos);

  // A handle that is open but no socket (a regular file) is no socket either.
  std::string plain = dir.write("plain.txt", "x");
  // The descriptor is opened in the parent and keeps its number in the forked child. It therefore
  // passes the check for an open handle in socket_usable and fails on the file type.
  int fd = open(plain.c_str(), O_RDONLY);
  dir.write("door32.sys", door32("2", std::to_string(fd).c_str()));
  EXPECT_EQ(init_report(dir, [] {}, &code).substr(0, 6), "stdio|");
  close(fd);
}

TEST(OdInit, Door32SocketAndTheHandleSwitch) {
  TempDir dir;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int code = 0;
  // The child inherits sv[1] under the same number, so the number written to the drop file is
  // valid there, just as a BBS hands a socket to a door.
  dir.write("DOOR32.SYS", door32("2", std::to_string(sv[1]).c_str(), "32699", "3"));
  std::string r = init_report(dir, [&] { od_control.drop_path = dir.path(); }, &code);
  EXPECT_EQ(r, "socket|Jane Doe|||3|1440|1|0|JD");  // unlimited time clamped to a day
  // -H wins over line 2; -N over line 11.
  dir.write("DOOR32.SYS", door32("2", "-1"));
  // Here -D names the file itself, while the run above gave the directory. The drop file says
  // handle -1 and node 2, so a socket link and node 7 in the report can come only from the
  // switches.
  std::string args = "-N 7 -H " + std::to_string(sv[1]) + " -D " + dir.file("DOOR32.SYS");
  r = init_report(dir, [&] { od_parse_cmd_line(args.c_str()); }, &code);
  EXPECT_EQ(r.substr(0, 22), "socket|Jane Doe|||7|30");
  close(sv[0]);
  close(sv[1]);
}

TEST(OdInit, AStaleBbsDirFallsBackToTheWorkingDirectory) {
  TempDir dir;
  dir.write("QEL_ZR.CFG", "BBSDir " + dir.file("nowhere") + "\n");
  dir.write("DOOR32.SYS", door32("1", "0"));
  int code = 0;
  // The change of directory happens in the child, so the test process keeps its own. The second
  // run below has no drop file in either place, and its message must name both directories that
  // were searched.
  std::string r = init_report(dir, [&] { (void)!chdir(dir.path().c_str()); }, &code);
  EXPECT_EQ(r.substr(0, 15), "stdio|Jane Doe|");
  EXPECT_EQ(code, 0);
  plat::remove_file(dir.file("DOOR32.SYS"));
  EXPECT_EQ(init_report(dir, [&] { (void)!chdir(dir.path().c_str()); }, &code), "");
  EXPECT_EQ(code, 1);
  EXPECT_NE(read_file(dir.file("stderr.txt")).find("nowhere/ or ./"), std::string::npos);
}

// A drop file that says "local" still brings the BBS's caller: the name of
// the file, standard I/O, not local mode (which would ask for a name).
TEST(OdInit, ADropFileThatSaysLocalIsTheCallerOnStandardIo) {
  struct Case {
    const char* file;
    std::string text;
    const char* report;
  } cases[] = {
      {"DOOR32.SYS", door32("0", "0"), "stdio|Jane Doe|||2|30|1|0|JD"},
      {"DOOR.SYS",
       "COM0:\r\n38400\r\n8\r\n4\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nBob Smith\r\nTown\r\n1\r\n2\r\n"
       "\r\n100\r\n1\r\n01/01/26\r\n1200\r\n20\r\nGR\r\n",
       "stdio|Bob Smith|||4|20|1|0|Bob Smith"},
      {"DORINFO1.DEF", "Drop BBS\r\nSAM\r\nSYSOP\r\nCOM0\r\n0 BAUD\r\n0\r\nALICE\r\nSMITH\r\nTown\r\n1\r\n20\r\n15\r\n",
       "stdio|ALICE SMITH|Drop BBS|SAM SYSOP|1|15|1|0|ALICE SMITH"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write(c.file, c.text);
    int code = 0;
    EXPECT_EQ(init_report(dir, [&] { od_control.drop_path = dir.file(c.file); }, &code), c.report) << c.file;
    EXPECT_EQ(code, 0) << c.file;
  }
}

TEST(OdInit, TheLocalSwitchNeedsNoDropFile) {
  TempDir empty;
  int code = 0;
  // The directory holds neither a drop file nor a configuration. Without -L, a missing drop file
  // ends the door with code 1.
  EXPECT_EQ(init_report(empty, [] { od_parse_cmd_line("-L"); }, &code).substr(0, 6), "local|");
  EXPECT_EQ(code, 0);
}

TEST(OdInit, DorinfoGivesSystemAndSysopOverTheConfigFile) {
  TempDir dir;
  dir.write("QEL_ZR.CFG", "SystemName From Config\nSysopName Config Sysop\n");
  // This format carries a BBS name and a sysop name of its own, and both win over the
  // configuration. The caller is on COM1 and no socket is given, so the link is standard input and
  // output.
  dir.write("dorinfo4.def", "Drop BBS\r\nSAM\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nALICE\r\nSMITH\r\n"
                            "Town\r\n1\r\n20\r\n15\r\n-1\r\n");
  int code = 0;
  std::string r = init_report(dir, [&] { od_parse_cmd_line(("-N 4 -D " + dir.path()).c_str()); }, &code);
  EXPECT_EQ(r, "stdio|ALICE SMITH|Drop BBS|SAM SYSOP|4|15|1|0|ALICE SMITH");
}

TEST(OdInit, MissingOrBrokenDropFileEndsWithAMessageAndALogLine) {
  TempDir dir;
  int code = 0;
  EXPECT_EQ(init_report(dir, [&] { od_control.drop_path = dir.path(); }, &code), "");
  EXPECT_EQ(code, 1);
  EXPECT_NE(read_file(dir.file("stderr.txt")).find("Cannot start the door"), std::string::npos);
  EXPECT_NE(read_file(dir.file("QEL1.LOG")).find("Cannot start the door"), std::string::npos);

  // The file is found but stops after three lines. The message must name it, so that a sysop can
  // tell a broken drop file from a missing one. The error file is emptied at the start of each
  // run, so the text checked below belongs to this run.
  dir.write("DOOR.SYS", "COM1:\r\n38400\r\n8\r\n");
  EXPECT_EQ(init_report(dir, [&] { od_control.drop_path = dir.path(); }, &code), "");
  EXPECT_EQ(code, 1);
  EXPECT_NE(read_file(dir.file("stderr.txt")).find("DOOR.SYS"), std::string::npos);
}

// ---- the configuration file through od_init -----------------------------------

std::string g_seen;
// Collects the calls in order as KEYWORD=value; so that one comparison checks spelling, order and
// number of calls.
void record_key(const char* keyword, const char* value) { g_seen += std::string(keyword) + "=" + value + ";"; }

TEST(OdInit, ConfigurationKeywordsReachTheKitAndTheHandler) {
  TempDir dir;
  // The handler also gets the keywords the kit uses itself. Keywords arrive in capitals; values
  // lose their outer blanks but keep inner ones, as in "Sam  Sysop". A semicolon starts a comment,
  // at the start of a line or after a value. BBSDir reaches the handler as written, while the kit
  // stores it with forward slashes and one at the end.
  dir.write("QEL_ZR.CFG",
            "  sysopname   Sam  Sysop  \n;DisableLogging\nBBSDir C:\\BBS\\NODE1\nInactivityTimeout 90\n"
            "UTF8 yes\nLeague ZRL ; the league\n");
  reset_kit();
  // This test runs od_init in the test process itself, so the memory link must be in place first.
  // Without it od_init would look for a drop file, and a missing one ends the process.
  kit::memory_link_begin();  // no link: only the configuration is read
  od_control.config_file = dir.file("QEL_ZR.CFG");
  od_control.config_key_handler = record_key;
  g_seen.clear();
  od_init();
  kit::memory_link_end();
  EXPECT_STREQ(od_control.sysop_name, "Sam  Sysop");
  EXPECT_TRUE(od_control.logging_enabled);
  EXPECT_EQ(od_control.bbs_dir, "C:/BBS/NODE1/");
  EXPECT_EQ(od_control.inactivity_seconds, 90);
  EXPECT_TRUE(od_control.utf8);
  EXPECT_EQ(g_seen, "SYSOPNAME=Sam  Sysop;BBSDIR=C:\\BBS\\NODE1;INACTIVITYTIMEOUT=90;UTF8=yes;LEAGUE=ZRL;");

  dir.write("QEL_ZR.CFG", "DisableLogging\n");
  reset_kit();
  kit::memory_link_begin();
  od_control.config_file = dir.file("QEL_ZR.CFG");
  od_init();
  kit::memory_link_end();
  EXPECT_FALSE(od_control.logging_enabled);

  reset_kit();
  kit::memory_link_begin();
  // A missing configuration file is no error: od_init returns, the handler is not called, and the
  // inactivity limit is 300 seconds.
  od_control.config_file = dir.file("MISSING.CFG");
  od_control.config_key_handler = record_key;
  g_seen.clear();
  od_init();
  kit::memory_link_end();
  EXPECT_EQ(g_seen, "");
  EXPECT_EQ(od_control.inactivity_seconds, 300);
}

// ---- the end of a call ---------------------------------------------------------

std::string g_marker;
// Opened for appending, so a second run of the exit routine would add a second line and fail the
// tests that compare the whole file. The path is a global that must be set before the fork, since
// the child works with its own copy.
void write_marker() {
  FILE* f = fopen(g_marker.c_str(), "a");
  if (f) {
    fputs("exit routine\n", f);
    fclose(f);
  }
  kit::link_send("bye\r\n");  // the link may be gone: this must not recurse
}

// The test plays the caller on sv[0], and a forked child is the door on sv[1]. The child logs each
// key as a number in keys.txt and loops for good, so the kit has to end it; the marker and log
// files show how it ended.
struct SocketDoor {
  TempDir dir;
  int sv[2] = {-1, -1};
  pid_t pid = -1;

  // Starts a child that waits for keys on a socket link.
  void start(const std::string& config = "", const std::function<void()>& after_init = {}) {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    dir.write("DOOR32.SYS", door32("2", std::to_string(sv[1]).c_str()));
    dir.write("QEL_ZR.CFG", config);
    g_marker = dir.file("marker.txt");
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      // The child must give up its copy of the caller's end. While it held one, closing sv[0] in
      // the test would not count as a hang-up.
      close(sv[0]);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      reset_kit();
      od_control.drop_path = dir.path();
      od_control.config_file = dir.file("QEL_ZR.CFG");
      od_control.log_file = dir.file("QEL2.LOG");
      od_control.before_exit = write_marker;
      od_init();
      if (after_init) after_init();
      for (;;) {
        int k = kit::link_receive(-1);
        std::string got = std::to_string(k) + "\n";
        // The file is opened and closed for each key, so the test can read the keys while the door
        // is still running.
        FILE* f = fopen(dir.file("keys.txt").c_str(), "a");
        fputs(got.c_str(), f);
        fclose(f);
      }
    }
    // Once the parent has dropped its copy, the end of the child closes that side for good and
    // read_some sees end of file instead of waiting out its time.
    close(sv[1]);
    signal(SIGPIPE, SIG_IGN);  // a door that died early must fail the test, not kill it
  }
  // Reads from the door until `want` bytes came or two seconds passed.
  std::string read_some(size_t want) {
    std::string got;
    // The deadline is 5000 ms away, and each poll waits at most 50 ms before it is looked at
    // again. The result can be shorter than wanted when time runs out or the door closes, and
    // longer because a read takes up to 256 bytes.
    int64_t until = plat::monotonic_ms() + 5000;
    while (got.size() < want && plat::monotonic_ms() < until) {
      pollfd p{sv[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[256];
      ssize_t n = read(sv[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  int wait(int timeout_ms = 10000) { return kit_test::wait_for_child(pid, timeout_ms); }
  // Tests that hang up early close sv[0] themselves and set it to -1. Otherwise this would close
  // the number again, which might by then belong to another file.
  ~SocketDoor() {
    if (sv[0] >= 0) close(sv[0]);
  }
};

TEST(LinkEnd, ConnectionLostInAPromptEndsThroughTheExitRoutine) {
  SocketDoor door;
  door.start();
  // The greeting shows the door is up and waiting.
  EXPECT_EQ(door.read_some(6).size(), 6u);
  close(door.sv[0]);
  door.sv[0] = -1;
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
  EXPECT_NE(read_file(door.dir.file("QEL2.LOG")).find("Carrier lost"), std::string::npos);
}

TEST(LinkEnd, SigtermAndSighupEndThroughTheExitRoutine) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SocketDoor door;
    door.start();
    // Waiting for the greeting keeps the signal from hitting a child that has not installed its
    // handlers yet. The default action would kill it before the exit routine could run.
    EXPECT_EQ(door.read_some(6).size(), 6u);
    kill(door.pid, sig);
    EXPECT_EQ(door.wait(), 0) << sig;
    EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n") << sig;
  }
}

TEST(LinkEnd, TelnetIsFilteredAndAnsweredOnTheSocket) {
  using namespace kit::telnet;
  SocketDoor door;
  door.start();
  std::string greeting = door.read_some(6);
  // These are two telnet commands of three bytes each, WILL ECHO and WILL SUPPRESS-GO-AHEAD. Other
  // tests wait for these six bytes as the sign that the door is up.
  EXPECT_EQ(greeting, std::string("\xff\xfb\x01\xff\xfb\x03", 6));
  // A refusal comes back, the command split over two writes leaks nothing.
  std::string part1 = "\xff\xfd";
  // 0x18 completes the DO begun in the first write, and the door answers WON'T for the same
  // option. The string is built in pieces because "\x18a" would be read as one longer hex escape.
  // Of the rest, a gives 97, CR LF gives a single 13, and the doubled 0xff is telnet's escape for
  // one 255.
  std::string part2 = std::string("\x18", 1) + "a\r\n" + "\xff\xff";
  ASSERT_EQ(write(door.sv[0], part1.data(), part1.size()), 2);
  plat::sleep_ms(20);
  ASSERT_EQ(write(door.sv[0], part2.data(), part2.size()), (ssize_t)part2.size());
  EXPECT_EQ(door.read_some(3), std::string("\xff\xfc\x18", 3));
  int64_t until = plat::monotonic_ms() + 5000;
  // The keys are written by another process, so the file is polled until it is complete or five
  // seconds have passed.
  while (read_file(door.dir.file("keys.txt")) != "97\n13\n255\n" && plat::monotonic_ms() < until)
    plat::sleep_ms(10);
  EXPECT_EQ(read_file(door.dir.file("keys.txt")), "97\n13\n255\n");
  close(door.sv[0]);
  door.sv[0] = -1;
  EXPECT_EQ(door.wait(), 0);
}

TEST(LinkEnd, InactivityEndsTheDoorAfterTheConfiguredTime) {
  SocketDoor door;
  door.start("InactivityTimeout 1\n");
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
  EXPECT_NE(door.read_some(4096).find("No key pressed"), std::string::npos);  // in its window
  EXPECT_NE(read_file(door.dir.file("QEL2.LOG")).find("Inactivity timeout"), std::string::npos);
}

TEST(LinkEnd, IdlenessCountsFromTheLastPromptNotFromTheStart) {
  SocketDoor door;
  // The game works longer than the limit before its first prompt; the caller
  // who answers that prompt at once is not idle.
  door.start("InactivityTimeout 1\n", [] {
    plat::sleep_ms(1500);
    kit::link_send("prompt");
  });
  std::string seen;
  int64_t until = plat::monotonic_ms() + 5000;
  while (seen.find("prompt") == std::string::npos && plat::monotonic_ms() < until)
    seen += door.read_some(1);
  ASSERT_EQ(send(door.sv[0], "k", 1, MSG_NOSIGNAL), 1);
  // Nothing follows the k, so the same one-second limit ends the door after it. The 107 in
  // keys.txt proves that the key was taken first and that the 1500 ms of work did not count as
  // idle time.
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(read_file(door.dir.file("keys.txt")), "107\n");
}

void exit_again() {
  write_marker();
  od_exit(3);
}

TEST(LinkEnd, OdExitInsideTheExitRoutineJustFinishes) {
  SocketDoor door;
  door.start("", [] {
    od_control.before_exit = exit_again;
    od_exit(0);
  });
  // The code of the outer od_exit(0) stands and the nested 3 is dropped. The single marker line
  // shows that the routine was not started again.
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
}

// The exit routine of a normal end meets a caller who has just dropped: its
// output is silenced and it goes on to save.
void save_after_lost_output() {
  // Sends go on until the loss shows, because the caller hangs up at some moment after this
  // routine has begun. The loop gives up after 400 rounds of 5 ms, about two seconds, and then
  // records that the link was not lost.
  for (int i = 0; i < 400 && !kit::link_lost(); ++i) {
    kit::link_send(std::string(4096, 'x'));
    plat::sleep_ms(5);
  }
  FILE* f = fopen(g_marker.c_str(), "a");
  fputs(kit::link_lost() ? "saved after loss\n" : "never lost\n", f);
  fclose(f);
}

TEST(LinkEnd, ALinkLostDuringTheExitRoutineLetsItFinish) {
  SocketDoor door;
  door.start("", [] {
    od_control.before_exit = save_after_lost_output;
    od_exit(0);
  });
  // The exit routine is already sending, so its first bytes may arrive in the same read as the
  // greeting.
  EXPECT_GE(door.read_some(6).size(), 6u);
  close(door.sv[0]);
  door.sv[0] = -1;
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(read_file(door.dir.file("marker.txt")), "saved after loss\n");
}

TEST(LinkEnd, TimeUpEndsTheDoorAfterTheLastWarning) {
  SocketDoor door;
  // 61 seconds left: the five- and two-minute points are long past, the
  // one-minute warning is due in a second.
  door.start("", [] { kit::link_start_timers(61); });
  std::string seen = door.read_some(6);
  int64_t until = plat::monotonic_ms() + 5000;
  while (seen.find("1 minute left") == std::string::npos && plat::monotonic_ms() < until)
    seen += door.read_some(1);
  EXPECT_NE(seen.find("You have 1 minute left."), std::string::npos) << seen;
  EXPECT_EQ(seen.find("5 minutes"), std::string::npos);
  close(door.sv[0]);
  door.sv[0] = -1;
  EXPECT_EQ(door.wait(), 0);

  SocketDoor late;
  late.start("", [] { kit::link_start_timers(1); });
  EXPECT_EQ(late.wait(), 0);
  EXPECT_NE(late.read_some(4096).find("Your time is up"), std::string::npos);
  EXPECT_EQ(read_file(late.dir.file("marker.txt")), "exit routine\n");
  EXPECT_NE(read_file(late.dir.file("QEL2.LOG")).find("Time limit reached"), std::string::npos);
}

// A child door whose standard input and output are pipes.
struct PipeDoor {
  TempDir dir;
  int to_door = -1, from_door = -1;
  pid_t pid = -1;

  void start(const std::string& drop, const std::string& args, const std::string& send_first) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    if (!drop.empty()) dir.write("DOOR32.SYS", drop);
    g_marker = dir.file("marker.txt");
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[0]); close(in[1]); close(out[0]); close(out[1]);
      reset_kit();
      od_parse_cmd_line(args.c_str());
      od_control.drop_path = dir.path();
      od_control.log_file = dir.file("QEL1.LOG");
      od_control.before_exit = write_marker;
      od_control.clear_on_exit = false;
      od_init();
      kit::link_send(send_first);
      for (;;) {
        int k = kit::link_receive(-1);
        FILE* f = fopen(dir.file("keys.txt").c_str(), "a");
        fprintf(f, "%d\n", k);
        fclose(f);
      }
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    to_door = in[1];
    from_door = out[0];
  }
  std::string read_all() {
    std::string got;
    char buf[256];
    for (;;) {
      pollfd p{from_door, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      ssize_t n = read(from_door, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // The keys go once the door has sent its first bytes: keys on the link
  // before od_init opened it are dropped as typed ahead.
  int finish(const std::string& keys) {
    if (!keys.empty()) {
      pollfd p{from_door, POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 5000), 1) << "the door sent nothing";
      EXPECT_EQ(write(to_door, keys.data(), keys.size()), (ssize_t)keys.size());
    }
    close(to_door);
    return kit_test::wait_for_child(pid);
  }
  ~PipeDoor() {
    if (from_door >= 0) close(from_door);
  }
};

TEST(LinkStdio, RawCp437BothWaysAndEndOfFileEndsThroughTheExitRoutine) {
  PipeDoor door;
  door.start(door32("1", "0"), "", "\xc4\xff");
  EXPECT_EQ(door.finish("\xc3\xa9\r\n"), 0);
  // Without -U the bytes pass unchanged, so the two bytes of an e with acute accent count as two
  // keys, 195 and 169. The routine's "bye" is missing because end of input on this link means the
  // caller is gone.
  EXPECT_EQ(door.read_all(), "\xc4\xff");
  EXPECT_EQ(read_file(door.dir.file("keys.txt")), "195\n169\n13\n");
  EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
}

TEST(LinkStdio, Utf8SwitchTranslatesBothWays) {
  PipeDoor door;
  door.start(door32("1", "0"), "-U", "\xc4");
  EXPECT_EQ(door.finish("\xc3\xa9"), 0);
  EXPECT_EQ(door.read_all(), "\u2500");
  // The two UTF-8 bytes become one CP437 code, 130, and on the way out 0xc4 becomes the horizontal
  // line U+2500.
  EXPECT_EQ(read_file(door.dir.file("keys.txt")), "130\n");
}

TEST(LinkLocal, ConsoleGetsUtf8AndABatchWithoutKeysEndsCleanly) {
  PipeDoor door;
  // No -U is given: the local console uses UTF-8 in both directions anyway.
  door.start("", "-L", "\xc9\xcd\xbb");
  EXPECT_EQ(door.finish("\xc3\xa9"), 0);
  // End of a console input that is no terminal is no lost caller: the exit
  // routine's goodbye still reaches the screen.
  EXPECT_EQ(door.read_all(), "\u2554\u2550\u2557bye\r\n");
  EXPECT_EQ(read_file(door.dir.file("keys.txt")), "130\n");
  EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
}

// ---- a caller who reads nothing ----------------------------------------------------

// A child door that sends without end to a caller who reads none of it, on a
// socket or on a standard output that is a pipe; its input stays open.
struct FloodedDoor {
  TempDir dir;
  int caller = -1;  // the caller's end: never read
  int keys = -1;    // the pipe door's input, kept open
  pid_t pid = -1;
  int64_t started_ms = 0;

  void start(bool socket, const std::string& config, int seconds_left = 0) {
    int sv[2] = {-1, -1}, in[2] = {-1, -1}, out[2] = {-1, -1};
    if (socket) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      dir.write("DOOR32.SYS", door32("2", std::to_string(sv[1]).c_str()));
    } else {
      ASSERT_EQ(pipe(in), 0);
      ASSERT_EQ(pipe(out), 0);
      dir.write("DOOR32.SYS", door32("1", "0"));
    }
    dir.write("QEL_ZR.CFG", config);
    g_marker = dir.file("marker.txt");
    std::fflush(nullptr);
    // Taken before the fork, so the time measured covers the whole life of the child, its start
    // included.
    started_ms = plat::monotonic_ms();
    pid = fork();
    if (pid == 0) {
      if (socket) {
        close(sv[0]);
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
      } else {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
      }
      reset_kit();
      od_control.drop_path = dir.path();
      od_control.config_file = dir.file("QEL_ZR.CFG");
      od_control.log_file = dir.file("QEL1.LOG");
      od_control.before_exit = write_marker;
      od_control.clear_on_exit = false;
      od_init();
      if (seconds_left > 0) kit::link_start_timers(seconds_left);
      const std::string screen(16384, 'x');
      // The sends fill the socket or pipe buffer until it takes no more, and the door then waits
      // for room. This loop has no way out, so the kit has to end the process from inside
      // link_send.
      for (;;) kit::link_send(screen);
    }
    signal(SIGPIPE, SIG_IGN);
    if (socket) {
      close(sv[1]);
      caller = sv[0];
    } else {
      close(in[0]);
      close(out[1]);
      // Both ends stay open on purpose. Closing the input would end the door by end of file, and
      // closing the output would look like a hang-up, so neither test of a blocked write would
      // prove anything.
      keys = in[1];
      caller = out[0];
    }
  }
  std::string log() const { return read_file(dir.file("QEL1.LOG")); }
  // Far less than the output timeout of 60 seconds where that is not set.
  int wait_exit() { return kit_test::wait_for_child(pid, 8000); }
  ~FloodedDoor() {
    if (caller >= 0) close(caller);
    if (keys >= 0) close(keys);
  }
};

// The door's writes wait no longer than OutputTimeout for a caller who
// takes nothing; the call then ends through the exit routine, whose own
// output is not waited for.
TEST(LinkStall, ACallerWhoReadsNothingIsLetGoAfterTheOutputTimeout) {
  // Both kinds are tried because they avoid blocking in different ways: a socket is written with
  // send and MSG_DONTWAIT, a pipe is switched to O_NONBLOCK.
  for (bool socket : {true, false}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    FloodedDoor door;
    door.start(socket, "OutputTimeout 1\n");
    EXPECT_EQ(door.wait_exit(), 0);
    // The limit is 1000 ms; 900 leaves a little room for rounding while still ruling out a door
    // that gave up at once.
    EXPECT_GE(plat::monotonic_ms() - door.started_ms, 900);
    EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
    EXPECT_NE(door.log().find("Carrier lost (no output taken for 1 seconds)"), std::string::npos) << door.log();
  }
}

// With the output timeout far off, the call's own limits end a blocked
// write as they end a wait for a key.
TEST(LinkStall, TheTimeLimitAndInactivityEndABlockedWrite) {
  struct Case {
    const char* config;
    int seconds_left;
    const char* logged;
  } cases[] = {{"InactivityTimeout 1\n", 0, "Inactivity timeout"}, {"", 1, "Time limit reached"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    FloodedDoor door;
    door.start(true, c.config, c.seconds_left);
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
    EXPECT_NE(door.log().find(c.logged), std::string::npos) << door.log();
    // The output timeout would also end the call with a marker, so the log must show that it was
    // not the cause.
    EXPECT_EQ(door.log().find("no output taken"), std::string::npos) << door.log();
  }
}

TEST(LinkStall, SigtermAndSighupEndABlockedWriteAtOnce) {
  struct Case {
    int sig;
    const char* logged;
  } cases[] = {{SIGTERM, "Ended by the BBS (SIGTERM)"}, {SIGHUP, "Carrier lost (hang-up signal)"}};
  for (bool socket : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(socket ? "socket " : "pipe ") + c.logged);
      FloodedDoor door;
      door.start(socket, "");
      plat::sleep_ms(300);  // the link is full by now
      // The handler sets a flag and writes to the wake pipe, which the wait for output polls
      // beside the caller's descriptor. The door therefore wakes although no room has come free.
      kill(door.pid, c.sig);
      EXPECT_EQ(door.wait_exit(), 0);
      EXPECT_EQ(read_file(door.dir.file("marker.txt")), "exit routine\n");
      EXPECT_NE(door.log().find(c.logged), std::string::npos) << door.log();
    }
  }
}

// A caller's line that takes one byte at a time, each `gap_ms` after the
// last (one gap may be longer), on a clock that only the waits move on.
struct SlowReader {
  int64_t now = 0;
  int64_t next_take = 0;
  int gap_ms = 0;
  int taken = 0;
  int long_gap_after = -1;  // the byte after which the line stops for long_gap_ms
  int long_gap_ms = 0;
};
SlowReader g_reader;

int64_t reader_clock() { return g_reader.now; }

long reader_write_some(const char*, size_t) {
  if (g_reader.now < g_reader.next_take) return 0;
  ++g_reader.taken;
  g_reader.next_take = g_reader.now + (g_reader.taken == g_reader.long_gap_after ? g_reader.long_gap_ms : g_reader.gap_ms);
  return 1;
}

kit::LinkWait reader_wait_output(int64_t wait_ms) {
  if (g_reader.now + wait_ms < g_reader.next_take) {
    g_reader.now += wait_ms;
    return kit::LinkWait::Nothing;
  }
  g_reader.now = g_reader.next_take;
  return kit::LinkWait::Ready;
}

// The output timeout counts from the last byte the caller took, not from the
// start of the write: a slow line that keeps reading is kept however long
// the write takes.
TEST(LinkStall, ASlowButSteadyReaderIsKeptAndOneWhoStopsIsLetGo) {
  struct Case {
    const char* what;
    int gap_ms, long_gap_after, long_gap_ms;
    bool kept;
  };
  const Case cases[] = {
      {"a byte every 0.9 s", 900, -1, 0, true},
      {"a byte every 0.9 s, one gap of 0.99 s", 900, 5, 990, true},
      {"a byte every 0.9 s, one gap of 1.1 s", 900, 5, 1100, false},
  };
  reset_kit();
  od_control.output_timeout_seconds = 1;
  od_control.before_exit = nullptr;
  kit::memory_link_begin();  // od_exit throws
  kit::call_clock_install(reader_clock);
  const std::string screen(20, 'x');  // 18 s or more on this line
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_reader = SlowReader{};
    g_reader.now = 5000;
    g_reader.next_take = 5000;
    g_reader.gap_ms = c.gap_ms;
    g_reader.long_gap_after = c.long_gap_after;
    g_reader.long_gap_ms = c.long_gap_ms;
    kit::LinkCall call;
    bool kept = false;
    try {
      kept = kit::write_through(call, screen, kit::OutputPort{reader_write_some, reader_wait_output});
    } catch (const OdExitCalled&) {
      kept = false;
    }
    EXPECT_EQ(c.kept, kept);
    EXPECT_EQ(c.kept, !call.lost);
    EXPECT_EQ(c.kept ? 20 : c.long_gap_after, g_reader.taken);
  }
  kit::call_clock_install(nullptr);
  kit::memory_link_end();
}

// ---- the memory link -----------------------------------------------------------

int g_exit_calls = 0;
void count_exit() { ++g_exit_calls; }

TEST(MemoryLink, KeysThenAWaitWithNoneLeftEndsThroughTheExitRoutine) {
  reset_kit();
  kit::memory_link_begin();
  od_control.before_exit = count_exit;
  g_exit_calls = 0;
  kit::memory_link_feed("a\r");
  EXPECT_EQ(kit::link_receive(-1), 'a');
  EXPECT_EQ(kit::link_receive(0), '\r');
  // A wait of 0 returns -1 at once when no key is there. A wait of -1 with nothing left to feed
  // could not end, so the memory link treats it as the end of the call.
  EXPECT_EQ(kit::link_receive(0), -1);
  kit::link_send("out\xff");
  EXPECT_EQ(kit::memory_link_take(), "out\xff");
  try {
    // On the memory link the end of the door is thrown as OdExitCalled instead of ending the
    // process, so it can be tested here without a child.
    kit::link_receive(-1);
    ADD_FAILURE() << "no exit";
  } catch (const OdExitCalled& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(g_exit_calls, 1);
  // A nested od_exit throws out of the exit routine, so here the inner code 1 is the one seen,
  // unlike on a real link, where the outer code stands.
  od_control.before_exit = [] { od_exit(1); };
  try {
    od_exit(0);
  } catch (const OdExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  // The guard is cleared again: the next end runs the routine.
  od_control.before_exit = count_exit;
  EXPECT_THROW(od_exit(0), OdExitCalled);
  EXPECT_EQ(g_exit_calls, 2);
  kit::memory_link_end();
}

}  // namespace
