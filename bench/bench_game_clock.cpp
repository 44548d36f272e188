// One whole board game on the clock: the real programs (QEL_ZR, which pauses
// in the animations as the DOS build does, and QEL_ZR32, which never
// pauses), played over a socket by a caller who answers every question the
// moment it stands, once pressing no key in the animations and once pressing
// one as soon as the computer players move.  The four games run side by
// side (they spend their time waiting) with the same seed, so each pair is
// the same game.
//
// The caller knows the door waits for an answer when it sits in poll() on
// its link with no time-out near (the animations' pauses are waits of at
// most a few seconds), read from /proc/<pid>/syscall (x86-64 Linux).
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "doorkit/screen_model.h"
#include "platform/platform.h"

namespace bench {

namespace {

constexpr unsigned kSeed = 11;
constexpr int kLongestPauseMs = 5000;  // a poll with a shorter time-out is a pause
constexpr double kGiveUpSeconds = 3600;

struct GameRun {
  const char* program;
  bool skip;
  double seconds = 0;
  int answers = 0, skips = 0;
  bool finished = false;
};

enum class DoorWait { Answer, Pause, Busy };

DoorWait door_wait(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return DoorWait::Busy;
  long number = -1;
  unsigned long long args[3] = {};
  int got = std::fscanf(f, "%ld %llx %llx %llx", &number, &args[0], &args[1], &args[2]);
  std::fclose(f);
  if (got < 4 || number != 7) return DoorWait::Busy;  // 7: poll
  const int timeout = static_cast<int>(args[2]);
  if (timeout == 0) return DoorWait::Busy;
  return timeout < 0 || timeout > kLongestPauseMs ? DoorWait::Answer : DoorWait::Pause;
}

std::string screen_text(const kit::ScreenModel& screen) {
  std::string text;
  for (int r = 0; r < kit::MODEL_ROWS; ++r) {
    for (int c = 0; c < kit::MODEL_COLUMNS; ++c) text += static_cast<char>(screen.at(r, c).ch);
    text += '\n';
  }
  return text;
}

// The caller: the answer to the question on the screen.  Pieces are tried
// 1 to 4 while moves are refused, then the turn is passed; the centre is
// never taken.
struct Caller {
  bool played = false;
  bool after_refusal = false;
  int piece = 0;

  std::string answer(const std::string& screen) {
    struct Rule {
      const char* prompt;
      const char* keys;
      bool refusal;
    };
    // The first found: a window's text before the screen under it.
    static const Rule kRules[] = {
        {"You can not", " ", true},
        {"You must have", " ", true},
        {"Move which piece", "", false},
        {"take a piece out of the start", "Y", false},
        {"move your piece to the center", "N", false},
        {"play another game", "N", false},
        {"continue your saved game", "N", false},
        {"Do you need instructions", "N", false},
        {"read the instructions", "N", false},  // the join dialogue, last question first
        {"Please enter the handle", "Bench\r", false},
        {"Would you like to join", "Y", false},
        {"Press any key", " ", false},
        {"Which:", "", false},
    };
    for (const Rule& r : kRules) {
      if (screen.find(r.prompt) == std::string::npos) continue;
      const bool refused_before = after_refusal;
      after_refusal = r.refusal;
      if (std::strcmp(r.prompt, "Which:") == 0) {
        const bool first = !played;
        played = true;
        return first ? "P" : "Q";
      }
      if (std::strcmp(r.prompt, "Move which piece") == 0) {
        piece = refused_before ? piece + 1 : 0;
        return piece < 4 ? std::string(1, static_cast<char>('1' + piece)) : "S";
      }
      return r.keys;
    }
    return "";
  }
};

bool keys_taken(int fd) {
  int unread = 0;
  return ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
}

void play(GameRun* run) {
  GameDirectory dir;
  const std::string build = ZR_BUILD_DIR;
  const std::string exe = dir.path + run->program;
  symlink((build + "/" + run->program).c_str(), exe.c_str());
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
  fcntl(sv[0], F_SETFD, FD_CLOEXEC);
  const std::string drop = dir.path + "DOOR32.SYS";
  const std::string lines[] = {"2", std::to_string(sv[1]), "38400", "Bench BBS", "1", "Bench Caller",
                               "Bench", "100", "60", "1", "1"};
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  std::FILE* f = std::fopen(drop.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "ZR_FIXED_SEED=" + std::to_string(kSeed)};
  const std::string preload = build + "/libzr_fixed_seed.so";
  if (plat::file_exists(preload)) env_text.push_back("LD_PRELOAD=" + preload);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_text = {exe, "-N", "1", "-D", drop};
  std::vector<char*> argv;
  for (std::string& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (chdir(dir.path.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), env.data());
    _exit(127);
  }
  close(sv[1]);
  Caller caller;
  kit::ScreenModel screen;
  bool skipped = false;
  char buffer[8192];
  for (;;) {
    pollfd p = {sv[0], POLLIN, 0};
    if (poll(&p, 1, 5) > 0) {
      ssize_t n = read(sv[0], buffer, sizeof buffer);
      if (n <= 0) break;
      screen.feed(buffer, static_cast<size_t>(n), false);
      continue;
    }
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > kGiveUpSeconds) break;
    if (!keys_taken(sv[0])) continue;
    const DoorWait wait = door_wait(pid);
    if (wait == DoorWait::Pause && run->skip && !skipped && caller.played) {
      send(sv[0], " ", 1, MSG_NOSIGNAL);
      skipped = true;
      ++run->skips;
      continue;
    }
    if (wait != DoorWait::Answer) continue;
    // What the door wrote before it began to wait may still be on its way.
    pollfd late = {sv[0], POLLIN, 0};
    if (poll(&late, 1, 0) > 0) continue;
    const std::string keys = caller.answer(screen_text(screen));
    if (keys.empty()) continue;
    send(sv[0], keys.data(), keys.size(), MSG_NOSIGNAL);
    skipped = false;
    ++run->answers;
  }
  // The door closes the link a moment before it ends.
  int status = 0;
  pid_t ended = 0;
  for (int tries = 0; tries < 500 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++tries) usleep(10000);
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(sv[0]);
  run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run->finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && caller.played;
}

}  // namespace

void bench_game_clock() {
  GameRun runs[] = {{"QEL_ZR", false}, {"QEL_ZR", true}, {"QEL_ZR32", false}, {"QEL_ZR32", true}};
  std::vector<std::thread> games;
  for (GameRun& run : runs) games.emplace_back(play, &run);
  for (std::thread& game : games) game.join();
  for (const GameRun& run : runs) {
    char figure[240];
    snprintf(figure, sizeof figure, "%s, seed %u, %s: one game and the menus around it %.1f s (%d answers, %d skip keys)",
             run.program, kSeed, run.skip ? "a key in each animation" : "no key in the animations", run.seconds,
             run.answers, run.skips);
    report("game clock", figure, "the game played to its end", run.finished);
  }
  const GameRun& paced = runs[0];
  const GameRun& skipped = runs[1];
  char figure[200];
  snprintf(figure, sizeof figure, "QEL_ZR: a key in each animation takes the game from %.1f s to %.1f s (%.1f x)",
           paced.seconds, skipped.seconds, paced.seconds / skipped.seconds);
  report("game clock", figure, "at most half the time", skipped.seconds <= paced.seconds / 2);
}

}  // namespace bench
