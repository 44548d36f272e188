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

#include "platform/platform.h"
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

// A Linux caller on a TCP connection to the Windows door.
class WineCaller {
 public:
  WineCaller(const std::string& build, GameDir& dir, const std::string& name) {
    const std::string port_file = dir.file("PORT");
    std::vector<std::string> argv = {"wine",
                                     build + "testbin/winlaunch.exe",
                                     port_file,
                                     dir.path(),
                                     name,
                                     build + "QEL_ZR32.EXE",
                                     "-N",
                                     "1",
                                     "-D",
                                     "DOOR32.SYS"};
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      setenv("WINEPREFIX", (build + "wineprefix").c_str(), 1);
      setenv("WINEDEBUG", "-all", 1);
      setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
      unsetenv("DISPLAY");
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
    if (fd_ >= 0) (void)!::write(fd_, keys.data(), keys.size());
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
  // The launcher's exit code (the door's), or -1 when it did not end in time.
  int wait_exit(int timeout_ms = 20000) {
    int64_t until = plat::monotonic_ms() + timeout_ms;
    while (plat::monotonic_ms() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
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
  int fd_ = -1;
  TelnetClient telnet_;
  CallerScreen screen_;
};

TEST(WindowsDoor, CallerOnTheInheritedSocketJoinsAndReachesTheMainMenu) {
  const char* wanted = std::getenv("ZR_WINE_TESTS");
  if (!wanted || std::strcmp(wanted, "1") != 0) GTEST_SKIP() << "run by scripts/test-windows.sh";
  const std::string build = windows_build_dir();
  ASSERT_TRUE(plat::is_regular_file(build + "QEL_ZR32.EXE")) << build;
  ASSERT_TRUE(plat::is_regular_file(build + "testbin/winlaunch.exe")) << build;
  ASSERT_TRUE(plat::program_on_path("wine"));

  GameDir dir;
  dir.write_file("QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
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

}  // namespace
}  // namespace harness
