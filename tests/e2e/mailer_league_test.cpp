// A league of three BBSs on this machine over a real FidoNet mailer: each BBS
// has its game directory, its netmail directory, a binkd daemon listening on
// its own port of 127.0.0.1 and a crashmail configuration.  Callers join and
// play through the real program; MAINTAIN and INBOUND run as cron would run
// them; crashmail SCAN turns the netmail into binkd's outbound and binkd
// polls carry the packages.  The league is signed: every BBS makes its key
// with KEYGEN, INTERBBS.CFG lists them.  Success is judged by the files a
// sysop would look at, never by the mailer's exit codes.
//
// With BinkleyOutbound (the MailerAlone tests) the same league runs over
// binkd alone: the game lists each package copy in binkd's flow files itself,
// no netmail is written and no tosser runs.
//
// binkd and crashmail are installed by scripts/test.sh; without them the
// tests are skipped (the binkd-alone tests need only binkd).  Every daemon is stopped by its process id when a test
// ends, however it ends.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "league/route_record.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/league_secrets.h"
#include "tests/harness/harness.h"
#include "tests/harness/programs.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// The whole test, rounds and all, stays within this bound.
constexpr auto kTestBound = std::chrono::seconds(150);
constexpr int kJobTimeoutMs = 30000;
constexpr int kPollTimeoutMs = 20000;
constexpr int kScanTimeoutMs = 20000;

// Starts `argv` in a process group of its own, without a shell, its output
// going to `log`.
pid_t start_child(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  // Should the test itself be killed, its daemons go with it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  int in = open("/dev/null", O_RDONLY);
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Waits for the child for at most `ms`; true when it has ended (and is reaped).
bool wait_child(pid_t pid, int ms, int* status) {
  for (int waited = 0;; waited += 10) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (waited >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Ends the child and its process group: TERM, then KILL.
void stop_child(pid_t pid) {
  if (pid <= 0) return;
  int status = 0;
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  if (!wait_child(pid, 5000, &status)) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    wait_child(pid, 5000, &status);
  }
  kill(-pid, SIGKILL);  // whatever of the group is still there
}

// Runs a program to its end within `ms`; false when it could not be run in time.
bool run_program(const std::vector<std::string>& argv, const std::string& log, int ms) {
  pid_t pid = start_child(argv, log);
  if (pid < 0) return false;
  int status = 0;
  if (!wait_child(pid, ms, &status)) {
    stop_child(pid);
    return false;
  }
  return true;
}

// A daemon that lives as long as this object.
class Daemon {
 public:
  Daemon(const std::vector<std::string>& argv, const std::string& log) : pid_(start_child(argv, log)) {}
  ~Daemon() { stop(); }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  pid_t pid() const { return pid_; }
  bool running() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
  }
  void stop() {
    stop_child(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

std::string random_password() {
  std::random_device rd;
  const char* digits = "0123456789abcdef";
  std::string p;
  for (int i = 0; i < 12; ++i) p += digits[rd() % 16];
  return p;
}

struct Player {
  int16_t account = 0;
  std::string real_name;
  int16_t home_bbs = 0;
  uint32_t wealth = 0;
};

std::map<std::string, Player> players_of(const GameDir& dir) {
  std::map<std::string, Player> out;
  for (const PlayerRecord& r : player_dat::records_of(dir.player_dat())) {
    if (is_deleted_handle(r.handle)) continue;
    out[r.handle] = Player{r.account, r.real_name, r.home_bbs, r.wealth};
  }
  return out;
}

// The questions of a board game, by a piece of text of each.
const char* const kGameMarkers[] = {
    "Do you need instructions", "continue your saved game", "take a piece out of the start",
    "Move which piece",         "move your piece to the center", "Move to which corner",
    "play another game",        "You need a 1 or 6", ")o back to the game", "EXCELLENT!", "BUMMER!",
    "You can not ",             "You must have an exact number", "Which:",
};
// The questions between Q_ANOTHER and Q_MENU want any key.
enum { Q_INSTRUCTIONS, Q_CONTINUE, Q_TAKE_OUT, Q_MOVE_WHICH, Q_CENTRE, Q_CORNER, Q_ANOTHER, Q_MENU = 13 };

struct Bbs {
  int number = 0;
  std::string address;
  std::string name;
  int port = 0;
  std::unique_ptr<GameDir> dir;
  std::string mailer;  // the mailer's directory, ends in "/"
  std::vector<int> links;
  std::unique_ptr<Daemon> binkd;
};

class Mailer : public ::testing::Test {
 protected:
  void SetUp() override {
    binkd_ = find_program("binkd");
    if (binkd_.empty()) GTEST_SKIP() << "binkd is not installed (scripts/install-deps.sh binkd)";
    if (!binkd_alone_) {
      crashmail_ = find_program("crashmail");
      if (crashmail_.empty()) GTEST_SKIP() << "crashmail is not installed (scripts/install-deps.sh crashmail)";
    }
    start_ = Clock::now();
  }
  void TearDown() override {
    for (Bbs& b : bbs_)
      if (b.binkd) {
        pid_t pid = b.binkd->pid();
        b.binkd->stop();
        EXPECT_NE(0, kill(pid, 0)) << "binkd of BBS " << b.number << " still runs";
      }
  }

  bool in_time() const { return Clock::now() - start_ < kTestBound; }

  // Three BBSs 1:1/1 to 1:1/3 numbered 1 to 3 on three ports from first_port; in a
  // wagon wheel the hub links with both others, otherwise the links form
  // the chain 1 - 2 - 3.
  void make_league(bool wagon_wheel, int first_port) {
    InterBbsFile cfg;
    cfg.wagon_wheel = wagon_wheel;
    cfg.length = 0;  // no end: every MAINTAIN advances the day
    cfg.max_games = 5;
    for (int n = 1; n <= 3; ++n) {
      InterBbsNode node;
      node.address = "1:1/" + std::to_string(n);
      node.number = n;
      node.name = "Mailer BBS " + std::to_string(n);
      if (!wagon_wheel && n == 2) node.hosts = "1 3";
      cfg.nodes.push_back(node);
    }
    for (int n = 1; n <= 3; ++n) {
      Bbs b;
      b.number = n;
      b.address = "1:1/" + std::to_string(n);
      b.name = "Mailer BBS " + std::to_string(n);
      b.links = n == 2 ? std::vector<int>{1, 3} : n == 1 ? (wagon_wheel ? std::vector<int>{2, 3} : std::vector<int>{2})
                                                          : std::vector<int>{wagon_wheel ? 1 : 2};
      b.dir = std::make_unique<GameDir>();
      GameDir& d = *b.dir;
      d.make_dir("netmail");
      d.make_dir("inbound");
      // crashmail keeps its high-water mark in 1.msg and never exports it:
      // without one the game's first message would be 1.msg and never leave.
      if (!binkd_alone_) d.write_file("netmail/1.msg", "");
      d.config.system_name = b.name;
      d.config.league = "001";
      d.config.this_bbs_address = b.address;
      d.config.netmail_dir = d.path() + "netmail/";
      d.config.inbound_dir = d.path() + "inbound/";
      d.config.erase_on_send = true;
      b.mailer = d.path() + "mailer/";
      if (binkd_alone_) d.config.extra_lines.push_back("BinkleyOutbound " + b.mailer + "outbound");
      d.write_config();
      d.write_interbbs(cfg);
      // The callers' runs need no maintenance of their own.
      d.stamp_today();
      for (const char* sub : {"mailer", "mailer/outbound", "mailer/insecure", "mailer/tmp", "mailer/bad"})
        d.make_dir(sub);
      bbs_.push_back(std::move(b));
    }
    // A signed league: each BBS makes its key, INTERBBS.CFG lists them.
    for (int n = 1; n <= 3; ++n) {
      job(n, "KEYGEN");
      cfg.nodes[n - 1].key = dir(n).league_public_key();
      ASSERT_EQ(cfg.nodes[n - 1].key.size(), 64u) << "BBS " << n;
    }
    for (int n = 1; n <= 3; ++n) dir(n).write_interbbs(cfg);
    std::map<std::pair<int, int>, std::string> passwords;
    for (Bbs& b : bbs_)
      for (int m : b.links) {
        auto key = std::minmax(b.number, m);
        if (!passwords.count(key)) passwords[key] = random_password();
      }
    // The ports are fixed, but other checkouts on this machine may run the
    // same test at the same moment: a set that is taken gives way to the next.
    bool started = false;
    for (int attempt = 0; attempt < 20 && !started; ++attempt) {
      int port = first_port + 100 * attempt;
      if (!ports_free(port, 3)) continue;
      for (Bbs& b : bbs_) b.port = port + b.number - 1;
      for (Bbs& b : bbs_) write_mailer_config(b, passwords);
      started = start_daemons();
    }
    ASSERT_TRUE(started) << "no free ports for binkd from " << first_port << "\n"
                         << dir(1).read_file("mailer/binkd.log") << dir(1).read_file("mailer/binkd.out");
  }

  static bool ports_free(int first, int count) {
    for (int port = first; port < first + count; ++port) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) return false;
      int on = 1;  // as binkd binds: a connection of an earlier run in TIME_WAIT is no hindrance
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<uint16_t>(port));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (!free) return false;
    }
    return true;
  }

  // Starts the three daemons; true once all three listen (their logs say so).
  bool start_daemons() {
    for (Bbs& b : bbs_) {
      b.binkd = std::make_unique<Daemon>(std::vector<std::string>{binkd_, "-s", b.mailer + "binkd.conf"},
                                         b.mailer + "binkd.out");
      if (b.binkd->pid() <= 0) return false;
    }
    for (Bbs& b : bbs_) {
      std::string listening = "servmgr listen on 127.0.0.1:" + std::to_string(b.port);
      bool up = false;
      for (int i = 0; i < 500 && !up && b.binkd->running(); ++i) {
        up = b.dir->read_file("mailer/binkd.log").find(listening) != std::string::npos;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!up || !b.binkd->running()) {
        for (Bbs& other : bbs_) other.binkd.reset();
        return false;
      }
    }
    return true;
  }

  void write_mailer_config(Bbs& b, const std::map<std::pair<int, int>, std::string>& passwords) {
    GameDir& d = *b.dir;
    const std::string& m = b.mailer;
    std::string common;  // the daemon and the polls use the same file
    common += "log " + m + "binkd.log\n";
    common += "loglevel 4\n";
    common += "domain fidonet " + m + "outbound 1\n";
    common += "address " + b.address + "@fidonet\n";
    common += "sysname \"" + b.name + "\"\n";
    common += "sysop \"Sysop\"\n";
    common += "location \"loopback\"\n";
    common += "nodeinfo 115200,TCP,BINKP\n";
    common += "bindaddr 127.0.0.1\n";
    common += "inbound " + d.path() + "inbound\n";  // password-protected sessions only
    common += "inbound-nonsecure " + m + "insecure\n";
    common += "temp-inbound " + m + "tmp\n";
    for (int n : b.links)
      common += "node 1:1/" + std::to_string(n) + "@fidonet 127.0.0.1:" + std::to_string(bbs_[n - 1].port) + " " +
                passwords.at(std::minmax(b.number, n)) + "\n";
    common += "listen 127.0.0.1:" + std::to_string(b.port) + "\n";
    common += "pid-file " + m + "binkd.pid\n";
    // The passwords are secrets: only the mailer reads its configuration.
    d.write_file("mailer/binkd.conf", common);
    chmod((m + "binkd.conf").c_str(), 0600);

    std::string aka = b.address;
    std::string prefs;
    prefs += "SYSOP \"Sysop\"\n";
    prefs += "LOGFILE \"" + m + "crashmail.log\"\n";
    prefs += "LOGLEVEL 3\n";
    prefs += "DEFAULTZONE 1\n";
    prefs += "INBOUND \"" + d.path() + "inbound\"\n";
    prefs += "OUTBOUND \"" + m + "outbound\"\n";
    prefs += "TEMPDIR \"" + m + "tmp\"\n";
    prefs += "CREATEPKTDIR \"" + m + "tmp\"\n";
    prefs += "PACKETDIR \"" + m + "outbound\"\n";
    prefs += "STATSFILE \"" + m + "crashmail.stats\"\n";
    prefs += "DUPEFILE \"" + m + "crashmail.dupes\" 200\n";
    prefs += "DUPEMODE KILL\n";
    prefs += "FORCEINTL\n";
    prefs += "ALLOWKILLSENT\n";
    prefs += "FILEATTACH \"*:*/*.*\"\n";
    prefs += "AKA " + aka + "\n";
    prefs += "DOMAIN \"fidonet\"\n";
    prefs += "ROUTE \"*:*/*.*\" \"*:*/*.*\" " + aka + "\n";
    prefs += "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + d.path() + "netmail\"\n";
    prefs += "AREA \"BAD\" " + aka + " MSG \"" + m + "bad\"\n";
    d.write_file("mailer/crashmail.prefs", prefs);
  }

  GameDir& dir(int n) { return *bbs_[n - 1].dir; }

  bool path_too_long() {
    for (Bbs& b : bbs_)
      if (b.dir->path().size() + std::strlen("OUTBOUND/ZR010101.001") > 71) return true;
    return false;
  }

  // One sysop job, as cron runs it.
  void job(int n, const std::string& mode) {
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.args = std::vector<std::string>{mode};
    ScriptedCaller run(dir(n), o);
    std::optional<int> code = run.wait_exit(kJobTimeoutMs);
    console_ += run.raw_output();
    ASSERT_TRUE(code.has_value()) << mode << " on BBS " << n << " did not end";
    ASSERT_EQ(0, *code) << mode << " on BBS " << n << "\n" << run.console_output();
  }

  // crashmail exports the netmail of BBS n (with binkd alone the game has
  // written the flow files itself), and BBS n calls each of its links.
  void send_mail(int n) {
    Bbs& b = bbs_[n - 1];
    if (binkd_alone_)
      look_at_flow_files(n);
    else
      ASSERT_TRUE(run_program({crashmail_, "SETTINGS", b.mailer + "crashmail.prefs", "SCAN"},
                              b.mailer + "crashmail.out", kScanTimeoutMs))
          << "crashmail SCAN on BBS " << n;
    for (int m : b.links)
      ASSERT_TRUE(run_program({binkd_, "-p", "-P", "1:1/" + std::to_string(m) + "@fidonet", b.mailer + "binkd.conf"},
                              b.mailer + "poll.out", kPollTimeoutMs))
          << "binkd poll from BBS " << n << " to " << m;
  }

  // What the game listed in binkd's outbound before the calls: flow files of
  // zone 1 named by net and node of a member, each line a copy of the
  // game's OUTBOUND with "^" before its absolute path, listed once.  No
  // netmail is written.
  void look_at_flow_files(int n) {
    GameDir& d = dir(n);
    for (const std::string& f : d.list_files("netmail")) ADD_FAILURE() << "BBS " << n << " wrote netmail/" << f;
    for (const std::string& f : d.list_files("mailer/outbound")) {
      EXPECT_TRUE(f == "00010001.flo" || f == "00010002.flo" || f == "00010003.flo") << "BBS " << n << ": " << f;
      std::set<std::string> seen;
      std::istringstream lines(d.read_file("mailer/outbound/" + f));
      std::string line;
      while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '~') continue;  // binkd marks a line it has sent
        std::string copy = line.substr(1);
        EXPECT_EQ(line.substr(0, 1 + d.path().size() + 11), "^" + d.path() + "OUTBOUND/ZR") << line;
        EXPECT_TRUE(seen.insert(copy).second) << "listed twice in " << f << ": " << copy;
        if (plat::is_regular_file(copy) && package_contents(copy).find("QEL_ZR_S.SIG") != std::string::npos)
          signed_listed_ = true;
      }
    }
  }

  // One round of the league: maintenance everywhere, then the inbound job
  // everywhere, the mail carried after each.
  void round(const std::vector<int>& order) {
    for (int n : order) {
      job(n, "MAINTAIN");
      send_mail(n);
    }
    for (int n : order) {
      job(n, "INBOUND");
      send_mail(n);
    }
  }

  // Rounds until `done` holds or the time is up; true when it holds.
  template <class Done>
  bool rounds_until(const std::vector<int>& order, Done done, bool maintain = true) {
    while (in_time()) {
      if (maintain) {
        round(order);
      } else {
        for (int n : order) {
          job(n, "INBOUND");
          send_mail(n);
        }
      }
      if (::testing::Test::HasFatalFailure()) return false;
      ++rounds_;
      if (done()) return true;
    }
    return false;
  }

  // Nothing on its way: no package in any inbound, no flow file waiting, no
  // netmail but the high-water mark.
  bool quiet() {
    for (Bbs& b : bbs_) {
      for (const std::string& f : b.dir->list_files("inbound"))
        if (f.rfind("ZR", 0) == 0) return false;
      for (const std::string& f : b.dir->list_files("mailer/outbound"))
        if (f.size() > 4 && f.substr(f.size() - 3) == "lo" && !b.dir->read_file("mailer/outbound/" + f).empty())
          return false;
      for (const std::string& f : b.dir->list_files("netmail"))
        if (f != "1.msg") return false;
    }
    return true;
  }

  // A caller joins with `handle` and plays one whole game by a simple
  // policy: bring pieces out, try the pieces in turn, skip when none moves.
  void join_and_play(int n, const std::string& real_name, const std::string& handle) {
    CallerOptions o;
    o.user_name = real_name;
    o.ansi = false;
    o.mode = LinkMode::Stdio;
    ScriptedCaller caller(dir(n), o);
    ASSERT_TRUE(caller.wait_for_text("Would you like to join", 8000)) << caller.screen_dump();
    caller.send("Y");
    ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.screen_dump();
    caller.send_line(handle);
    ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.screen_dump();
    caller.send("N");
    ASSERT_TRUE(caller.wait_for_text("Which:", 8000)) << caller.screen_dump();
    size_t from = caller.raw_output().size();
    caller.send("P");
    int tried = 0;
    for (int questions = 0;; ++questions) {
      ASSERT_LT(questions, 20000) << caller.screen_dump();
      ASSERT_TRUE(in_time());
      int found = -1;
      size_t best = std::string::npos;
      for (int waited = 0; found < 0 && waited <= 8000; waited += 2) {
        const std::string& raw = caller.raw_output();
        for (int q = 0; q <= Q_MENU; ++q) {
          size_t at = raw.find(kGameMarkers[q], from);
          if (at < best) {
            best = at;
            found = q;
          }
        }
        if (found < 0) caller.pump(2);
      }
      ASSERT_GE(found, 0) << caller.screen_dump();
      if (caller.raw_output().substr(from, best - from).find("Die Roll: ") != std::string::npos) tried = 0;
      from = best + std::strlen(kGameMarkers[found]);
      if (found == Q_MENU) break;
      switch (found) {
        case Q_INSTRUCTIONS: caller.send("N"); break;
        case Q_CONTINUE: caller.send("N"); break;
        case Q_TAKE_OUT: caller.send("Y"); break;
        case Q_MOVE_WHICH:
          caller.send(tried < 4 ? std::string(1, static_cast<char>('1' + tried)) : std::string("S"));
          ++tried;
          break;
        case Q_CENTRE: caller.send("Y"); break;
        case Q_CORNER: caller.send("A"); break;
        case Q_ANOTHER: caller.send("N"); break;
        default: caller.send(" "); break;
      }
    }
    caller.send("Q");
    ASSERT_TRUE(caller.wait_exit(8000).has_value()) << caller.screen_dump();
  }

  // Bob on BBS 2 writes to Carol, whose home is BBS 3.
  void bob_writes_to_carol() {
    CallerOptions o;
    o.user_name = "Bob Two";
    o.ansi = false;
    o.mode = LinkMode::Stdio;
    ScriptedCaller bob(dir(2), o);
    auto step = [&](const char* text, const std::string& keys) {
      ASSERT_TRUE(bob.wait_for_text(text, 8000)) << "waiting for " << text << "\n" << bob.screen_dump();
      bob.send(keys);
    };
    step("Which:", "S");
    step("view the list of players", "N");
    step("Enter the name", "car\r");
    step("Do you mean Carol", "Y");
    step("To: Carol on Mailer BBS 3", "Hello Carol, this came by binkd.\x1a");
    step("Message sent.", " ");
    step("Which:", "Q");
    bob.pump(300);
    bob.send(" ");
    ASSERT_TRUE(bob.wait_exit(8000).has_value()) << bob.screen_dump();
    ASSERT_FALSE(dir(2).read_file("OUT/QEL_ZR_M.3").empty()) << "the message waits for the next package";
  }

  // Every BBS lists every player of the league with the home BBS and wealth
  // its home BBS has.
  std::map<std::string, Player> league_players() {
    std::map<std::string, Player> all;
    for (Bbs& b : bbs_)
      for (auto& [handle, p] : players_of(*b.dir))
        if (p.home_bbs == b.number) all[handle] = p;
    return all;
  }
  bool converged(size_t expected_players) {
    std::map<std::string, Player> all = league_players();
    if (all.size() != expected_players) return false;
    for (Bbs& b : bbs_) {
      std::map<std::string, Player> here = players_of(*b.dir);
      if (here.size() != all.size()) return false;
      for (auto& [handle, p] : all) {
        auto it = here.find(handle);
        if (it == here.end() || it->second.home_bbs != p.home_bbs || it->second.wealth != p.wealth ||
            it->second.real_name != p.real_name)
          return false;
      }
    }
    return true;
  }
  std::string listing() {
    std::string out;
    for (Bbs& b : bbs_) {
      out += "BBS " + std::to_string(b.number) + ":";
      for (auto& [handle, p] : players_of(*b.dir))
        out += " " + handle + "(home " + std::to_string(p.home_bbs) + ", " + std::to_string(p.wealth) + ")";
      out += "\n";
    }
    return out;
  }

  std::string carols_mailbox() {
    auto here = players_of(dir(3));
    auto it = here.find("Carol");
    if (it == here.end()) return "";
    return dir(3).read_file(std::to_string(it->second.account) + ".MSG");
  }

  void expect_route_times() {
    for (Bbs& b : bbs_) {
      std::string info = b.dir->read_file("ROUTEINF.DAT");
      ASSERT_EQ(info.size(), ROUTEINF_SLOTS * ROUTE_RECORD_SIZE) << "BBS " << b.number;
      for (Bbs& from : bbs_) {
        if (from.number == b.number) continue;
        RouteRecord r;
        decode_route_record(reinterpret_cast<const uint8_t*>(info.data()) + from.number * ROUTE_RECORD_SIZE, &r);
        EXPECT_EQ(r.bbs_number, from.number) << "BBS " << b.number << " has no stamp from " << from.number;
        EXPECT_GE(r.route_seconds, 0);
        EXPECT_LT(r.route_seconds, 600);
        EXPECT_EQ(r.arrived - r.created, r.route_seconds);
      }
      job(b.number, "ROUTE");
      std::string times = b.dir->read_file("BBSTIMES.ASC");
      for (Bbs& from : bbs_) {
        char line[64];
        std::snprintf(line, sizeof line, "%3d  %-25.25s ", from.number, from.name.c_str());
        std::string expected = std::string(line) + (from.number == b.number ? "Created Report" : "00:0");
        EXPECT_NE(times.find(expected), std::string::npos) << "BBS " << b.number << ": " << expected << "\n" << times;
      }
    }
  }

  void coordinator_resets() {
    CallerOptions o;
    o.mode = LinkMode::Pty;
    o.args = std::vector<std::string>{"RESET"};
    ScriptedCaller sysop(dir(1), o);
    ASSERT_TRUE(sysop.wait_for_text("Are you sure you want to reset the league (y/N)?", 8000)) << sysop.screen_dump();
    sysop.send("Y");
    ASSERT_EQ(0, sysop.wait_exit(kJobTimeoutMs).value_or(-99)) << sysop.screen_dump();
  }

  bool everyone_reset() {
    for (Bbs& b : bbs_) {
      if (!players_of(*b.dir).empty()) return false;
      std::string day = b.dir->read_file("CURRENT.DAY");
      if (!(day.empty() || day == std::string("\0\0", 2))) return false;
    }
    return carols_mailbox().empty();
  }

  void play_the_league(bool wagon_wheel, int first_port, const std::vector<int>& order) {
    make_league(wagon_wheel, first_port);
    if (::testing::Test::HasFatalFailure()) return;
    if (!binkd_alone_ && path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";

    join_and_play(1, "Alice One", "Alice");
    join_and_play(2, "Bob Two", "Bob");
    join_and_play(3, "Carol Three", "Carol");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(rounds_until(order, [&] { return converged(3); }))
        << "the league did not converge in " << rounds_ << " rounds\n" << listing();

    bob_writes_to_carol();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(rounds_until(order, [&] { return carols_mailbox().find("Hello Carol, this came by binkd.") !=
                                                 std::string::npos; }))
        << "the message did not reach Carol\n" << listing();
    std::string box = carols_mailbox();
    EXPECT_EQ(box.substr(0, 4), std::string("Bob\0", 4));
    EXPECT_TRUE(converged(3)) << listing();
    expect_route_times();
    if (::testing::Test::HasFatalFailure()) return;

    // Let what is still under way arrive, so that no older package brings
    // the players back after the reset.
    ASSERT_TRUE(rounds_until(order, [&] { return quiet(); }, false)) << "mail still under way";
    coordinator_resets();
    if (::testing::Test::HasFatalFailure()) return;
    send_mail(1);
    ASSERT_TRUE(rounds_until(order, [&] { return everyone_reset(); }, false))
        << "the reset did not reach everyone\n" << listing();
    EXPECT_TRUE(dir(2).list_files("IN").empty() || dir(2).list_files("IN") == std::vector<std::string>{});
    for (int n = 1; n <= 3; ++n) {
      EXPECT_FALSE(dir(n).exists("REFUSED")) << "BBS " << n << " refused an honest package\n" << dir(n).log(0);
      EXPECT_EQ(dir(n).log(0).find("unsigned"), std::string::npos) << dir(n).log(0);
    }
    // The packages went signed, and no secret key left its file: not into
    // the game's files, the mailer's or the jobs' console text.
    if (binkd_alone_) {
      // binkd removed each copy once sent, as its "^" line asked.
      EXPECT_TRUE(signed_listed_) << "the copies listed in the flow files carry signatures";
      for (int n = 1; n <= 3; ++n) {
        for (const std::string& f : dir(n).list_files("OUTBOUND")) ADD_FAILURE() << "BBS " << n << " kept " << f;
        for (const std::string& f : dir(n).list_files("mailer/outbound"))
          EXPECT_EQ(f.find(".bsy"), std::string::npos) << "BBS " << n << " left a busy flag: " << f;
      }
    } else {
      bool signed_packages = false;
      for (int n = 1; n <= 3; ++n)
        for (const std::string& f : dir(n).list_files("OUTBOUND"))
          if (package_contents(dir(n).path() + "OUTBOUND/" + f).find("QEL_ZR_S.SIG") != std::string::npos)
            signed_packages = true;
      EXPECT_TRUE(signed_packages) << "the copies crashmail left in OUTBOUND carry signatures";
    }
    expect_no_secret_anywhere({&dir(1), &dir(2), &dir(3)}, console_);
  }

  // Two members' packages for the hub under one name, as two crons firing
  // in the same hundredth of a second would name them; each member's binkd
  // carries its own to the hub.
  void send_two_packages_of_one_name() {
    std::string name;
    for (int n : {2, 3}) {
      PlayerRecord r;
      std::snprintf(r.handle, sizeof r.handle, "%s", n == 2 ? "Bob" : "Carol");
      std::snprintf(r.real_name, sizeof r.real_name, "%s", n == 2 ? "Bob Two" : "Carol Three");
      r.home_bbs = static_cast<int16_t>(n);
      r.wealth = 100u * n;
      r.last_day = 1;
      dir(n).write_file("PLAYER.DAT", player_dat::numbered_file_bytes({r}));
      job(n, "MAINTAIN");
      std::vector<std::string> copies;
      for (const std::string& f : dir(n).list_files("OUTBOUND"))
        if (f.rfind("ZR01", 0) == 0) copies.push_back(f);
      ASSERT_EQ(copies.size(), 1u) << "BBS " << n;
      if (name.empty()) name = copies[0];
      // Sent by a flow file of this test's own (crashmail would send it
      // under the name the game gave it), with "^": removed once sent.
      dir(n).make_dir("mailer/same");
      std::string path = dir(n).path() + "mailer/same/" + name;
      ASSERT_TRUE(plat::rename_file(dir(n).path() + "OUTBOUND/" + copies[0], path));
      // binkd skips a file of the name, size and time of one already in the
      // inbound as one it has: these two differ in time.
      struct timespec times[2] = {{static_cast<time_t>(plat::now_seconds() - 60 * n), 0},
                                  {static_cast<time_t>(plat::now_seconds() - 60 * n), 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      dir(n).write_file("mailer/outbound/00010001.flo", "^" + path + "\n");
      Bbs& b = bbs_[n - 1];
      ASSERT_TRUE(run_program({binkd_, "-p", "-P", "1:1/1@fidonet", b.mailer + "binkd.conf"}, b.mailer + "poll.out",
                              kPollTimeoutMs));
    }
    std::vector<std::string> arrived;
    for (const std::string& f : dir(1).list_files("inbound"))
      if (f.rfind("ZR", 0) == 0) arrived.push_back(f);
    std::sort(arrived.begin(), arrived.end());
    ASSERT_EQ(arrived, (std::vector<std::string>{name, name + ".1"})) << dir(1).read_file("mailer/binkd.log");
  }

  bool binkd_alone_ = false;  // BinkleyOutbound: no netmail, no crashmail
  bool signed_listed_ = false;
  std::string binkd_, crashmail_;
  std::string console_;  // every job's console text
  Clock::time_point start_;
  std::vector<Bbs> bbs_;
  int rounds_ = 0;
};

TEST_F(Mailer, WagonWheelOverBinkd) {
  // The members first, so that the hub passes their packages on in the same round.
  play_the_league(true, 24600, {2, 3, 1});
}

TEST_F(Mailer, TwoPackagesOfOneName) {
  make_league(true, 24630);
  if (::testing::Test::HasFatalFailure()) return;
  if (path_too_long()) GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  send_two_packages_of_one_name();
  if (::testing::Test::HasFatalFailure()) return;
  job(1, "INBOUND");
  std::map<std::string, Player> hub = players_of(dir(1));
  ASSERT_EQ(hub.size(), 2u) << listing();
  EXPECT_EQ(hub["Bob"].home_bbs, 2);
  EXPECT_EQ(hub["Bob"].wealth, 200u);
  EXPECT_EQ(hub["Carol"].home_bbs, 3);
  EXPECT_EQ(hub["Carol"].wealth, 300u);
  EXPECT_FALSE(dir(1).exists("REFUSED")) << dir(1).log(0);
  for (const std::string& f : dir(1).list_files("inbound")) EXPECT_NE(f.rfind("ZR", 0), 0u) << f << " still waits";
  EXPECT_EQ(dir(1).log(0).find("Repeated package"), std::string::npos) << dir(1).log(0);
  // The hub forwarded each to the other member: both members list both.
  send_mail(1);
  for (int n : {2, 3}) {
    job(n, "INBOUND");
    EXPECT_EQ(players_of(dir(n)).size(), 2u) << listing();
  }
  std::string before = dir(1).player_dat();
  job(1, "INBOUND");
  EXPECT_EQ(dir(1).player_dat(), before);
}

TEST_F(Mailer, DirectLinksOverBinkd) {
  // The chain 1 - 2 - 3: BBS 2 forwards between the two ends.
  play_the_league(false, 24610, {1, 2, 3});
}

// The same league with binkd alone: no tosser is started, the netmail
// directories stay empty.
class MailerAlone : public Mailer {
 protected:
  MailerAlone() { binkd_alone_ = true; }
};

TEST_F(MailerAlone, WagonWheelOverBinkdAlone) { play_the_league(true, 24640, {2, 3, 1}); }

}  // namespace
}  // namespace harness
