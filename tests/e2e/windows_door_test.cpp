// The Windows program on its socket link, under Wine: winlaunch (a small
// Windows BBS of the test build) accepts this caller's TCP connection on
// 127.0.0.1, writes DOOR32.SYS with the socket's handle and starts
// QEL_ZR32.EXE with the handle inherited.  The caller joins and reaches the
// main menu; the record the Windows program saved is read here.
//
// Runs when scripts/test-windows.sh has built build-win/ and sets
// ZR_WINE_TESTS=1 (it then also fails when something is missing); skipped
// otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>
#include <memory>

#include "gamesdk/crypto.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/netmail/netmail.h"
#include "league/package_signature.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

std::string windows_build_dir() {
  const char* dir = std::getenv("ZR_WIN_BUILD_DIR");
  std::string d = dir && *dir ? dir : std::string(ZR_SOURCE_DIR) + "/build-win";
  if (d.back() != '/') d += '/';
  return d;
}

// The environment of every Wine process of the tests.
void set_wine_environment(const std::string& build) {
  setenv("WINEPREFIX", (build + "wineprefix").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  std::string testbin = "Z:" + build + "testbin";
  std::replace(testbin.begin(), testbin.end(), '/', '\\');
  setenv("WINEPATH", testbin.c_str(), 1);
  unsetenv("DISPLAY");
}

bool wine_tests_wanted() {
  const char* wanted = std::getenv("ZR_WINE_TESTS");
  return wanted && std::strcmp(wanted, "1") == 0;
}

// A Linux caller on a TCP connection to the Windows door.
class WineCaller {
 public:
  // `link_buffer` (bytes, 0: the system's) bounds what the connection holds
  // of the door's output while the caller reads none.
  WineCaller(const std::string& build, GameDir& dir, const std::string& name, int link_buffer = 0) {
    const std::string port_file = dir.file("PORT");
    std::vector<std::string> argv = {"wine", build + "testbin/winlaunch.exe"};
    if (link_buffer > 0) argv.insert(argv.end(), {"-b", std::to_string(link_buffer)});
    argv.insert(argv.end(), {port_file, dir.path(), name, build + "QEL_ZR32.EXE", "-N", "1", "-D", "DOOR32.SYS"});
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      set_wine_environment(build);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp("wine", args.data());
      _exit(127);
    }
    // The first start of Wine can take a while.
    for (int waited = 0; waited < 60000 && !plat::file_exists(port_file); waited += 20) plat::sleep_ms(20);
    std::string port = dir.read_file("PORT");
    if (port.empty()) return;
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (link_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &link_buffer, sizeof link_buffer);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~WineCaller() {
    hang_up();
    if (pid_ > 0 && !exited_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool connected() const { return fd_ >= 0; }

  void send(const std::string& keys) {
    // The door may have hung up already: a key sent after that must not end
    // this process with SIGPIPE.
    if (fd_ >= 0) (void)!::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL);
  }
  bool wait_for_text(const std::string& text, int timeout_ms = 15000) {
    int64_t until = plat::monotonic_ms() + timeout_ms;
    while (!screen_.contains(text)) {
      int64_t left = until - plat::monotonic_ms();
      if (left <= 0 || !pump(static_cast<int>(left))) return screen_.contains(text);
    }
    return true;
  }
  std::string dump() const { return screen_.dump(); }
  void hang_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exited_ = true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return false;
  }
  // The launcher's exit code (the door's), or -1 when it did not end in time.
  int wait_exit(int timeout_ms = 20000) {
    int64_t until = plat::monotonic_ms() + timeout_ms;
    while (plat::monotonic_ms() < until) {
      if (!running()) return exit_code_;
      plat::sleep_ms(20);
    }
    return -1;
  }

 private:
  bool pump(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || poll(&p, 1, std::min(timeout_ms, 200)) < 0) return false;
    if (!(p.revents & (POLLIN | POLLHUP))) return true;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    std::string data = telnet_.receive(std::string_view(buf, n));
    screen_.feed_cp437(data);
    std::string answers = telnet_.take_answers() + TelnetClient::escape(screen_.take_answers());
    if (!answers.empty()) send(answers);
    return true;
  }

  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  int fd_ = -1;
  TelnetClient telnet_;
  CallerScreen screen_;
};

TEST(WindowsDoor, CallerOnTheInheritedSocketJoinsAndReachesTheMainMenu) {
  if (!wine_tests_wanted()) GTEST_SKIP() << "run by scripts/test-windows.sh";
  const std::string build = windows_build_dir();
  ASSERT_TRUE(plat::is_regular_file(build + "QEL_ZR32.EXE")) << build;
  ASSERT_TRUE(plat::is_regular_file(build + "testbin/winlaunch.exe")) << build;
  ASSERT_TRUE(plat::program_on_path("wine"));

  GameDir dir;
  dir.stamp_today();
  WineCaller caller(build, dir, "Wine Caller");
  ASSERT_TRUE(caller.connected()) << "no connection to winlaunch";
  ASSERT_TRUE(caller.wait_for_text("Would you like to join")) << caller.dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.dump();
  caller.send("Winnie\r\n");
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Which:")) << caller.dump();
  EXPECT_TRUE(caller.wait_for_text("P)lay the Game", 100)) << caller.dump();
  caller.hang_up();
  EXPECT_EQ(0, caller.wait_exit());

  // The Windows program's PLAYER.DAT, read with the Linux program's codec.
  std::string bytes = dir.player_dat();
  ASSERT_EQ(bytes.size() % PLAYER_RECORD_SIZE, 0u);
  ASSERT_GE(bytes.size(), PLAYER_RECORD_SIZE);
  PlayerRecord r;
  decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()), &r);
  EXPECT_STREQ("Winnie", r.handle);
  EXPECT_STREQ("Wine Caller", r.real_name);
  EXPECT_NE(std::string::npos, dir.log().find("Carrier lost")) << dir.log();
}

// A caller who stops reading at the main menu while the Windows door sends
// screen after screen (the instructions, asked for again and again, a key at
// a time since a key prompt forgets the keys typed ahead): the door's writes
// wait no longer than OutputTimeout, then the call ends as a hang-up does,
// the record saved.
TEST(WindowsDoor, ACallerWhoStopsReadingIsDroppedAfterTheOutputTimeout) {
  if (!wine_tests_wanted()) GTEST_SKIP() << "run by scripts/test-windows.sh";
  const std::string build = windows_build_dir();
  ASSERT_TRUE(plat::is_regular_file(build + "QEL_ZR32.EXE")) << build;

  GameDir dir;
  dir.config.extra_lines = {"OutputTimeout 2"};
  dir.write_config();
  dir.stamp_today();
  WineCaller caller(build, dir, "Still Reader", 4096);
  ASSERT_TRUE(caller.connected()) << "no connection to winlaunch";
  ASSERT_TRUE(caller.wait_for_text("Would you like to join")) << caller.dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.dump();
  caller.send("Stopper\r\n");
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Which:")) << caller.dump();
  // From here on nothing is read.
  caller.send("I");
  for (int i = 0; i < 600 && caller.running(); ++i) {
    plat::sleep_ms(50);
    caller.send(i % 2 == 0 ? "L" : " ");
  }
  EXPECT_EQ(0, caller.wait_exit(10000));
  EXPECT_NE(std::string::npos, dir.log().find("Carrier lost (no output taken for 2 seconds)")) << dir.log();
  EXPECT_FALSE(dir.exists("ONLINE.1"));
  PlayerRecord r = player_dat::record_at(dir.player_dat(), 0);
  EXPECT_STREQ("Stopper", r.handle);
}

// One league of a Linux BBS and a Windows BBS, and two BBSs alike but for
// the program that runs them.
class WinMix : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!wine_tests_wanted()) GTEST_SKIP() << "run by scripts/test-windows.sh";
    build_ = windows_build_dir();
    ASSERT_TRUE(plat::is_regular_file(build_ + "QEL_ZR32.EXE")) << build_;
    ASSERT_TRUE(plat::is_regular_file(build_ + "testbin/zip.exe")) << build_;
  }

  // The league of two, 1:1/1 (the hub) and 1:1/2, with the LinkKey lines
  // of `keys` (none: unsigned).
  static InterBbsFile league_file(const std::vector<std::string>& keys = {}) {
    InterBbsFile cfg;
    cfg.wagon_wheel = true;  // 1:1/1 the hub
    for (int b = 1; b <= 2; ++b)
      cfg.nodes.push_back({"1:1/" + std::to_string(b), b, "Mixed BBS " + std::to_string(b), "", "",
                           keys.empty() ? "" : keys[b - 1]});
    return cfg;
  }

  // Game directory n: BBS n of a league of two, 1:1/1 and 1:1/2.  `as`
  // (0: n) is the BBS it stands for, so that two directories can be alike.
  GameDir& make_bbs(int n, int as = 0) {
    if (as == 0) as = n;
    InterBbsFile cfg = league_file();
    dirs_.push_back(std::make_unique<GameDir>());
    GameDir& d = *dirs_.back();
    d.make_dir("netmail");
    d.make_dir("inbound");
    d.make_dir("OUT");
    d.config.system_name = "Mixed BBS " + std::to_string(as);
    d.config.league = "001";
    d.config.this_bbs_address = "1:1/" + std::to_string(as);
    d.config.netmail_dir = d.path() + "netmail";
    d.config.inbound_dir = d.path() + "inbound/";
    d.write_config();
    d.write_interbbs(cfg);
    d.write_file("CURRENT.DAY", std::string("\x03\x00", 2));
    return d;
  }

  bool path_too_long(const GameDir& d) {
    // "Z:" and the package's name must fit the 71 characters of a subject.
    return d.path().size() + 2 + std::strlen("OUTBOUND/ZR010101.001") > 71;
  }

  void run_linux(GameDir& d, const std::string& mode) {
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.args = std::vector<std::string>{mode};
    ScriptedCaller job(d, o);
    std::optional<int> code = job.wait_exit(30000);
    ASSERT_TRUE(code.has_value()) << mode << " (Linux) did not end";
    ASSERT_EQ(0, *code) << mode << " (Linux)\n" << job.raw_output();
  }

  void run_windows(GameDir& d, const std::string& mode) {
    std::string out = d.file("wine-output.txt");
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      set_wine_environment(build_);
      if (chdir(d.path().c_str()) != 0) _exit(127);
      FILE* f = std::fopen(out.c_str(), "wb");
      if (f) {
        dup2(fileno(f), 1);
        dup2(fileno(f), 2);
      }
      std::string exe = build_ + "QEL_ZR32.EXE";
      execlp("wine", "wine", exe.c_str(), mode.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 60000; waited += 20) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      plat::sleep_ms(20);
    }
    if (!ended) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::string text = d.read_file("wine-output.txt");
    plat::remove_file(out);
    ASSERT_TRUE(ended) << mode << " (Windows) did not end\n" << text;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode << " (Windows)\n" << text;
  }

  void add_player(GameDir& d, const char* handle, const char* real_name, int home) {
    PlayerRecord r;
    std::snprintf(r.handle, sizeof r.handle, "%s", handle);
    std::snprintf(r.real_name, sizeof r.real_name, "%s", real_name);
    r.home_bbs = static_cast<int16_t>(home);
    r.wealth = 1000u + static_cast<uint32_t>(home);
    d.write_file("PLAYER.DAT", player_dat::appended(d.player_dat(), r));
  }

  std::vector<std::string> handles(const GameDir& d) { return player_dat::live_handles(d.player_dat()); }

  // The stored netmail messages of `d` (names sorted).
  std::vector<std::string> netmail(const GameDir& d) {
    std::vector<std::string> out;
    for (const std::string& name : plat::list_directory(d.path() + "netmail/", "*.msg"))
      out.push_back(d.read_file("netmail/" + name));
    return out;
  }

  // The file a message attaches, as a path here ("Z:\x\y" is "/x/y").
  static std::string attached_file(const std::string& msg) {
    NetmailHeader h;
    decode_netmail_header(reinterpret_cast<const uint8_t*>(msg.data()), &h);
    std::string path = h.subject;
    if (!path.empty() && path[0] == '^') path.erase(0, 1);
    if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }

  // The mailer: every package of `from` goes into the inbound directory of `to`.
  int carry(GameDir& from, GameDir& to) {
    int carried = 0;
    for (const std::string& msg : netmail(from)) {
      if (msg.size() <= NETMAIL_HEADER_SIZE) continue;
      std::string path = attached_file(msg);
      EXPECT_TRUE(plat::copy_file(path, to.path() + "inbound/" + path.substr(path.rfind('/') + 1), false))
          << path;
      ++carried;
    }
    for (const std::string& name : plat::list_directory(from.path() + "netmail/", "*.msg"))
      plat::remove_file(from.path() + "netmail/" + name);
    return carried;
  }

  // The members of a package, unpacked by Info-ZIP into a fresh directory.
  std::vector<std::pair<std::string, std::string>> members(GameDir& d, const std::string& package) {
    std::string into = d.path() + "unpacked-" + std::to_string(++unpacked_) + "/";
    plat::make_directory(into);
    EXPECT_TRUE(plat::spawn_wait({"unzip", "-qq", "-o", package, "-d", into}, true).started);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& name : plat::list_directory(into, "*")) {
      std::string bytes;
      if (std::FILE* f = std::fopen((into + name).c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
      }
      out.emplace_back(name, bytes);
    }
    return out;
  }

  std::string build_;
  std::vector<std::unique_ptr<GameDir>> dirs_;
  int unpacked_ = 0;
};

TEST_F(WinMix, PackagesMergeBothWays) {
  GameDir& linux_bbs = make_bbs(1);
  GameDir& windows_bbs = make_bbs(2);
  if (path_too_long(linux_bbs) || path_too_long(windows_bbs))
    GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  // A signed league: each build makes its own key, and checks the other's.
  run_linux(linux_bbs, "KEYGEN");
  run_windows(windows_bbs, "KEYGEN");
  std::vector<std::string> keys = {linux_bbs.league_public_key(), windows_bbs.league_public_key()};
  ASSERT_EQ(keys[0].size(), 64u);
  ASSERT_EQ(keys[1].size(), 64u) << "the Windows build made its key";
  EXPECT_NE(keys[0], keys[1]);
  for (GameDir* d : {&linux_bbs, &windows_bbs}) d->write_interbbs(league_file(keys));
  add_player(linux_bbs, "Alice", "Alice Linux", 1);
  add_player(windows_bbs, "Bob", "Bob Windows", 2);
  // The day's maintenance sends each BBS's players to the other.
  run_linux(linux_bbs, "MAINTAIN");
  run_windows(windows_bbs, "MAINTAIN");
  EXPECT_EQ(1, carry(linux_bbs, windows_bbs));
  EXPECT_EQ(1, carry(windows_bbs, linux_bbs));
  run_linux(linux_bbs, "INBOUND");
  run_windows(windows_bbs, "INBOUND");
  const std::vector<std::string> both = {"Alice", "Bob"};
  EXPECT_EQ(both, handles(linux_bbs)) << "the Linux BBS merged the Windows package";
  EXPECT_EQ(both, handles(windows_bbs)) << "the Windows BBS merged the Linux package";
  for (GameDir* d : {&linux_bbs, &windows_bbs}) EXPECT_FALSE(d->exists("REFUSED")) << d->log(0);
}

TEST_F(WinMix, SameBytes) {
  GameDir& on_linux = make_bbs(1);
  GameDir& on_windows = make_bbs(2, 1);
  if (path_too_long(on_linux) || path_too_long(on_windows))
    GTEST_SKIP() << "the temporary directory is too deep for a netmail subject";
  // Both sign with one key: their signatures differ only where the
  // routing stamp's time does.
  SecretKey secret;
  PublicKey pub{};
  ASSERT_TRUE(ed25519_make_key(&secret, &pub));
  for (GameDir* d : {&on_linux, &on_windows}) {
    add_player(*d, "Alice", "Alice One", 1);
    add_player(*d, "Bob", "Bob Two", 2);
    add_player(*d, "Carol", "Carol One", 1);
    d->write_file("QEL_ZR.KEY", league_key_file_text(secret, pub));
  }
  run_linux(on_linux, "MAINTAIN");
  run_windows(on_windows, "MAINTAIN");
  EXPECT_EQ(on_linux.read_file("PLAYER.DAT"), on_windows.read_file("PLAYER.DAT"));
  EXPECT_EQ(on_linux.read_file("CURRENT.DAY"), on_windows.read_file("CURRENT.DAY"));

  std::vector<std::string> from_linux = netmail(on_linux), from_windows = netmail(on_windows);
  ASSERT_EQ(1u, from_linux.size());
  ASSERT_EQ(1u, from_windows.size());
  const std::string& a = from_linux[0];
  const std::string& b = from_windows[0];
  ASSERT_GT(a.size(), NETMAIL_HEADER_SIZE);
  // The header is the same but for the subject (the package's own path)
  // and the time it was written.
  EXPECT_EQ(a.substr(0, 72), b.substr(0, 72)) << "from and to";
  EXPECT_EQ(a.substr(164, NETMAIL_HEADER_SIZE - 164), b.substr(164, NETMAIL_HEADER_SIZE - 164));
  EXPECT_EQ(a.substr(NETMAIL_HEADER_SIZE), b.substr(NETMAIL_HEADER_SIZE)) << "the message text";
  // The packages hold the same members, byte for byte.
  auto in_a = members(on_linux, attached_file(a));
  auto in_b = members(on_windows, attached_file(b));
  EXPECT_FALSE(in_a.empty());
  // The routing stamp says when the package was made (its first 22 bytes:
  // date, time, seconds); the rest of it is the same.
  for (auto* in : {&in_a, &in_b}) {
    // Each signature checks out against the members beside it ...
    PackageSignature sig;
    std::string why;
    bool found = false;
    for (auto& [name, bytes] : *in)
      if (name == "QEL_ZR_S.SIG") {
        found = true;
        ASSERT_TRUE(parse_package_signature(bytes, &sig, &why)) << why;
        EXPECT_TRUE(ed25519_verify(pub, sig.signed_text, sig.signature));
        // ... and is the same but for the stamp's hash and the signature.
        std::string same;
        for (size_t at = 0; at < bytes.size();) {
          size_t end = bytes.find('\n', at);
          std::string line = bytes.substr(at, end - at);
          if (line.rfind("member QEL_ZR_R.DAT ", 0) != 0 && line.rfind("signature ", 0) != 0) same += line + "\n";
          at = end + 1;
        }
        bytes = same;
      }
    ASSERT_TRUE(found) << "a signed package";
    for (const SignedMember& m : sig.members)
      for (auto& [name, bytes] : *in)
        if (name == m.name) EXPECT_EQ(sha256(bytes), m.hash) << name;
    for (auto& [name, bytes] : *in)
      if (name == "QEL_ZR_R.DAT" && bytes.size() == 40) bytes.replace(0, 22, 22, '\0');
  }
  EXPECT_EQ(in_a, in_b);
}

}  // namespace
}  // namespace harness
