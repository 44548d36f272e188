/*
 * Forks and execs a program with its link on a socket, pipes or a pseudo-terminal, and plays the
 * caller at the other end. The constructor does the whole launch; afterwards no thread reads in
 * the background, so output moves only while a wait, pump or send runs pump_once. That polls the
 * link and the console and passes ready descriptors to take, which strips telnet, collects the
 * bytes, feeds the screen emulator and writes back answers. The waits then test this collected
 * state against a deadline. reap records the child's end once, and a link or console descriptor of
 * -1 means that side is closed or was not opened.
 */
#include "tests/harness/scripted_caller.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace harness {
namespace {

// A steady clock, so that a change of the system's time cannot stretch or cut a deadline.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The test process must survive writing to a door that has gone.
void ignore_sigpipe_once() {
  // The static's initialiser runs once per process. MSG_NOSIGNAL covers only send() on a socket;
  // the pipes and the pty are written with write(), which would raise SIGPIPE. With it ignored,
  // the write fails and write_all returns false.
  static bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

void set_cloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }
void set_nonblock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Takes the variable by reference and leaves -1 in it, so closing twice does nothing and cannot
// hit a descriptor number reused in between.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Later entries replace earlier ones of the same name, including those within `extra`. The key
// keeps its '=': "TERM=xterm" gives "TERM=", which removes "TERM=screen" but leaves "TERMINFO=..."
// alone. Entries must therefore have the form NAME=value.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const std::string& add : extra) {
    std::string key = add.substr(0, add.find('=') + 1);
    std::erase_if(env, [&](const std::string& s) { return s.compare(0, key.size(), key) == 0; });
    env.push_back(add);
  }
  return env;
}

// The pointers lead into the strings of `v`, which must outlive the result and stay unchanged. The
// closing null is what execve needs to find the end of the list.
std::vector<char*> c_vector(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A line feed is shown as \n and also breaks the line, so a dump keeps the door's line structure.
// Other control bytes and those from 0x7F up become hex: 0x9B gives \x9B.
std::string visible(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 0x1B) out += "\\e";
    else if (b == '\r') out += "\\r";
    else if (b == '\n') out += "\\n\n";
    else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else out += static_cast<char>(b);
  }
  return out;
}

std::string tail(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(s.size() - n); }

}  // namespace

// screen_ takes its size from opt_, which works because opt_ is declared before it in the class;
// `options` has been moved from by then. start comes last, since it already relies on the
// completed options.
ScriptedCaller::ScriptedCaller(GameDir& dir, CallerOptions options)
    : opt_(std::move(options)), screen_(opt_.screen_rows, opt_.screen_columns) {
  ignore_sigpipe_once();
  utf8_ = opt_.utf8_screen.value_or(opt_.mode == LinkMode::Batch || opt_.mode == LinkMode::Pty);
  if (opt_.enter.empty()) opt_.enter = opt_.mode == LinkMode::Socket ? "\r\n" : "\r";
  screen_.set_avatar(opt_.avatar);
  start(dir);
}

ScriptedCaller::~ScriptedCaller() {
  if (pid_ > 0 && !reap(false)) {
    std::fprintf(stderr, "scripted caller: program %d still running at the end, killed\n", pid_);
    // The child calls setsid, so its pid is also its process group and the negative number reaches
    // its descendants in that group. The second kill covers a child that has not got as far as
    // setsid. The blocking reap then collects it, so no zombie is left.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    reap(true);
  }
  // A socket or pty has one descriptor in both roles; closing it through link_in_ alone avoids a
  // double close.
  if (link_out_ != link_in_) close_fd(link_out_);
  close_fd(link_in_);
  link_out_ = -1;
  close_fd(console_fd_);
}

// Returns the full path for the command line, or an empty string when no drop file is wanted. The
// file name is appended straight to dir.path(), so that path has to end in a slash. In the Socket
// mode door_fd_ must be set before this runs.
std::string ScriptedCaller::write_drop_file(GameDir& dir) {
  if (opt_.drop == DropKind::None) return {};
  std::string folder = dir.path();
  if (!opt_.drop_dir.empty()) {
    dir.make_dir(opt_.drop_dir);
    folder += opt_.drop_dir + "/";
  }
  const std::string eol = opt_.crlf_drop_file ? "\r\n" : "\n";
  const std::string alias = opt_.alias.empty() ? opt_.user_name : opt_.alias;
  std::vector<std::string> lines;
  std::string name;
  if (opt_.drop == DropKind::Door32) {
    name = "DOOR32.SYS";
    int comm = opt_.comm_type >= 0 ? opt_.comm_type : (opt_.mode == LinkMode::Socket ? 2 : 1);
    // The descriptor is inherited across fork and exec under the same number, so the parent's
    // door_fd_ is also right inside the door.
    std::string handle = opt_.handle_line ? *opt_.handle_line
                                          : std::to_string(opt_.mode == LinkMode::Socket ? door_fd_ : 0);
    lines = {std::to_string(comm), handle, "38400", "Zarlo Harness 1.0", "1", opt_.user_name, alias,
             "100", std::to_string(opt_.time_left), opt_.avatar ? "2" : opt_.ansi ? "1" : "0",
             std::to_string(opt_.node)};
  } else {
    name = "DOOR.SYS";
    lines = {opt_.door_sys_port, "38400", "8", std::to_string(opt_.node), "38400", "Y", "Y", "Y", "Y",
             opt_.user_name, "Testville, TS", "000-000-0000", "000-000-0000", "", "100", "1",
             "01/01/26", std::to_string(opt_.seconds_left.value_or(opt_.time_left * 60)), std::to_string(opt_.time_left),
             opt_.ansi ? "GR" : "NG", "25", "N", "", "", "12/31/99", "1", "Z", "0", "0", "0",
             "9999", "01/01/70", dir.path(), dir.path(), "The Sysop", alias, "none", "Y", "N",
             "Y", "7", "0", "01/01/26", "12:00", "12:00", "9999", "0", "0", "0", "", "0", "0"};
  }
  std::string text;
  for (const std::string& l : lines) text += l + eol;
  std::string rel = opt_.drop_dir.empty() ? name : opt_.drop_dir + "/" + name;
  dir.write_file(rel, text);
  return folder + name;
}

// The order matters: the links come first because the drop file names the socket, early keys go in
// before the fork, and the strings for exec are built before it too.
void ScriptedCaller::start(GameDir& dir) {
  // The links.
  int child_in = -1, child_out = -1, child_err = -1, pty_slave = -1;
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  int console[2] = {-1, -1};
  if (pipe2(console, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  console_fd_ = console[0];
  child_err = console[1];

  switch (opt_.mode) {
    case LinkMode::Socket: {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) throw std::runtime_error("socketpair");
      link_in_ = link_out_ = sv[0];
      set_cloexec(sv[0]);
      door_fd_ = sv[1];  // inherited by the door: no close-on-exec
      if (opt_.link_buffer_bytes > 0)
        setsockopt(door_fd_, SOL_SOCKET, SO_SNDBUF, &opt_.link_buffer_bytes, sizeof opt_.link_buffer_bytes);
      // The door talks over the inherited socket, so its standard input is empty and both its
      // standard output and error go to the console pipe.
      child_in = devnull;
      child_out = child_err;
      break;
    }
    case LinkMode::Stdio: {
      int to_door[2], from_door[2];
      if (pipe2(to_door, O_CLOEXEC) != 0 || pipe2(from_door, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      child_in = to_door[0];
      link_out_ = to_door[1];
      link_in_ = from_door[0];
      child_out = from_door[1];
      break;
    }
    // link_out_ stays -1 here, so the send methods return false at once.
    case LinkMode::Batch: {
      int from_door[2];
      if (pipe2(from_door, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      link_in_ = from_door[0];
      child_out = from_door[1];
      child_in = devnull;
      break;
    }
    case LinkMode::Pty: {
      int master;
      struct winsize ws = {};
      ws.ws_row = static_cast<unsigned short>(opt_.screen_rows);
      ws.ws_col = static_cast<unsigned short>(opt_.screen_columns);
      if (openpty(&master, &pty_slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
      set_cloexec(master);
      set_cloexec(pty_slave);
      link_in_ = link_out_ = master;
      // Error output shares the terminal, so it arrives on the link mixed with the rest and not on
      // the console pipe.
      child_in = child_out = child_err = pty_slave;
      break;
    }
  }

  drop_file_ = (opt_.mode == LinkMode::Socket || opt_.mode == LinkMode::Stdio) ? write_drop_file(dir) : "";
  // The link is still blocking and nobody reads the other end yet, so these keys must fit in its
  // kernel buffer. They go out as they stand, without telnet doubling of 255 even on a socket.
  if (!opt_.keys_before_start.empty() && link_out_ >= 0) write_all(link_out_, opt_.keys_before_start);

  // The program and its command line.
  std::string exe;
  if (!opt_.executable.empty()) {
    exe = opt_.executable;
  } else if (opt_.program == Program::Zr32) {
    exe = build_dir() + "QEL_ZR32";
  } else {
    exe = dir.file("QEL_ZR");
    // Made only when absent, so several callers can run in one game directory.
    if (!dir.exists("QEL_ZR")) symlink((build_dir() + "QEL_ZR").c_str(), exe.c_str());
  }
  std::vector<std::string> argv{exe};
  // A list that is set but empty counts too: the program then gets no arguments, not the defaults.
  if (opt_.args) {
    argv.insert(argv.end(), opt_.args->begin(), opt_.args->end());
  } else if (opt_.mode == LinkMode::Socket || opt_.mode == LinkMode::Stdio) {
    argv.insert(argv.end(), {"-N", std::to_string(opt_.node)});
    if (!drop_file_.empty()) argv.insert(argv.end(), {"-D", drop_file_});
  }
  std::vector<std::string> env_extra = opt_.env;
  // Put in front because merged_environment lets the later entry win, so a TERM given in the
  // options still takes effect.
  if (opt_.mode == LinkMode::Pty) env_extra.insert(env_extra.begin(), "TERM=xterm");
  if (opt_.seed) {
    env_extra.push_back("LD_PRELOAD=" + build_dir() + "libzr_fixed_seed.so");
    env_extra.push_back("ZR_FIXED_SEED=" + std::to_string(*opt_.seed));
    // A sanitized program wants its runtime first in the list; the preload
    // library only seeds the random numbers.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // merged_environment replaces the whole variable, so the test process's own settings are
    // carried over by hand: "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0".
    env_extra.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0");
  }
  // Built before the fork because allocating memory is not async-signal-safe. c_argv and c_env
  // point into argv and env, which must not change from here on.
  std::vector<std::string> env = merged_environment(env_extra);
  std::vector<char*> c_argv = c_vector(argv);
  std::vector<char*> c_env = c_vector(env);
  std::string workdir = opt_.workdir.empty() ? dir.path() : opt_.workdir;
  const int keep_fd = door_fd_;
  const bool pty = opt_.mode == LinkMode::Pty;

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // The child: only async-signal-safe calls until exec.
    setsid();
    // Only a session leader without a controlling terminal can take one, so this has to follow
    // setsid.
    if (pty) ioctl(pty_slave, TIOCSCTTY, 0);
    // The copies dup2 makes do not carry close-on-exec, so the standard streams survive the exec
    // although their sources were opened with that flag.
    dup2(child_in, 0);
    dup2(child_out, 1);
    dup2(child_err, 2);
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    // Drops what else the test process had open below 1024; a copy left in the door could keep
    // another caller's link from reaching its end of file.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keep_fd) close(fd);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across exec, so without this the door would inherit the
    // harness's ignored SIGPIPE. The calls for SIGKILL and SIGSTOP fail, which does no harm. The
    // blocked-signal mask is inherited as well and is cleared next.
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Launch failures show up only as exit codes: 126 when the working directory cannot be
    // entered, 127 when the exec fails. _exit leaves the test process's copied stdio buffers and
    // exit handlers alone.
    if (chdir(workdir.c_str()) != 0) _exit(126);
    execve(c_argv[0], c_argv.data(), c_env.data());
    _exit(127);
  }

  // The parent keeps only its own ends (one descriptor may serve the child
  // in two roles, so each is closed once).
  std::vector<int> ends;
  for (int fd : {child_in, child_out, child_err, pty_slave, door_fd_, devnull})
    if (fd >= 0 && std::find(ends.begin(), ends.end(), fd) == ends.end()) ends.push_back(fd);
  // door_fd_ keeps its number for door_fd() and the drop file, but after this it is no open
  // descriptor of the parent's and must not be used as one.
  for (int fd : ends) close(fd);
  // take reads until the descriptor would block, so a blocking one would hang it. The child's ends
  // are separate open files, and the door's own reads and writes still block.
  for (int fd : {link_in_, link_out_, console_fd_})
    if (fd >= 0) set_nonblock(fd);
}

// True means there is nothing left to wait for: the program has ended or was not started. waitpid
// hands out a status only once, so exited_ remembers it for later calls. Death by SIGKILL (9)
// gives 137.
bool ScriptedCaller::reap(bool block) {
  if (exited_) return true;
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r == pid_) {
    exited_ = true;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) {
      signalled_ = true;
      exit_code_ = 128 + WTERMSIG(status);
    }
    return true;
  }
  return false;
}

// Empties one descriptor until it would block, so a single call may handle many chunks.
void ScriptedCaller::take(int fd, bool link) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {  // end of file, or EIO on a pty whose other side is closed
      if (link) {
        // With a shared descriptor the sending side goes too, so later sends fail at once. In the
        // Stdio mode the key pipe stays open after the door closes its output.
        if (link_out_ == link_in_) link_out_ = -1;
        close_fd(link_in_);
      } else {
        close_fd(console_fd_);
      }
      return;
    }
    std::string_view chunk(buf, static_cast<size_t>(n));
    if (!link) {
      console_.append(chunk);
      continue;
    }
    std::string data;
    if (opt_.mode == LinkMode::Socket) {
      data = telnet_.receive(chunk);
      std::string answers = telnet_.take_answers();
      // Telnet answers are protocol bytes and go out unescaped, while the terminal's replies below
      // are data and need their 255 bytes doubled.
      if (opt_.answer_telnet && !answers.empty()) write_all(link_out_, answers);
    } else {
      data.assign(chunk);
    }
    raw_ += data;
    last_output_ms_ = now_ms();
    // A chunk that held only telnet commands leaves no data and does not count as a response to
    // the keys.
    output_since_keys_ = output_since_keys_ || !data.empty();
    if (utf8_) screen_.feed_utf8(data);
    else screen_.feed_cp437(data);
    std::string replies = screen_.take_answers();
    if (opt_.answer_terminal && !replies.empty() && link_out_ >= 0 && opt_.mode != LinkMode::Batch)
      write_all(link_out_, opt_.mode == LinkMode::Socket ? TelnetClient::escape(replies) : replies);
  }
}

// One round of polling. False comes only when neither descriptor is being polled and the program
// has ended; a true result does not mean that anything was read.
bool ScriptedCaller::pump_once(int timeout_ms) {
  struct pollfd fds[2];
  int n = 0;
  // After stop_reading the link is left out while the console is still served, so the door's
  // output piles up in the kernel.
  if (link_in_ >= 0 && reading_) fds[n++] = {link_in_, POLLIN, 0};
  if (console_fd_ >= 0) fds[n++] = {console_fd_, POLLIN, 0};
  if (n == 0) {
    if (reap(false)) return false;
    // With nothing to poll, this short sleep keeps the callers' loops from spinning while the
    // program still runs.
    usleep(static_cast<useconds_t>(std::min(timeout_ms, 20)) * 1000);
    return true;
  }
  int r = poll(fds, static_cast<nfds_t>(n), timeout_ms);
  if (r > 0) {
    for (int i = 0; i < n; ++i) {
      // A hang-up may be reported without POLLIN; take still has to run then, to read the end of
      // file and close the descriptor.
      if (!fds[i].revents) continue;
      take(fds[i].fd, fds[i].fd == link_in_);
    }
  }
  reap(false);
  return true;
}

void ScriptedCaller::pump(int ms) {
  int64_t deadline = now_ms() + ms;
  for (;;) {
    int64_t rem = deadline - now_ms();
    if (rem <= 0) {
      // One last look without waiting, so pump(0) still takes what has already arrived.
      pump_once(0);
      return;
    }
    if (!pump_once(static_cast<int>(rem))) return;
  }
}

// Tests the condition before reading, so a zero timeout judges only what was collected earlier.
// Polls last at most 100 ms each.
template <class Pred>
bool ScriptedCaller::wait_until(Pred done, int timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    if (done()) return true;
    int64_t rem = deadline - now_ms();
    if (rem <= 0) return false;
    if (!pump_once(static_cast<int>(std::min<int64_t>(rem, 100)))) return done();
  }
}

// Text still standing from before the last keys satisfies this at once, so wait for something the
// new screen alone shows.
bool ScriptedCaller::wait_for_text(std::string_view text, int timeout_ms) {
  return wait_until([&] { return screen_.contains(text); }, timeout_ms);
}

bool ScriptedCaller::wait_for_seen(std::string_view text, int timeout_ms) {
  return wait_until([&] { return screen_.ever_showed(text); }, timeout_ms);
}

bool ScriptedCaller::sees_door_waits() {
#if defined(__x86_64__)
  // Tries the test process's own entry, since a kernel may lack this file or refuse to show it.
  // The answer is kept for the life of the process.
  static const bool sees = [] {
    std::FILE* f = std::fopen("/proc/self/syscall", "r");
    if (!f) return false;
    char line[256] = {};
    bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return got;
  }();
  return sees;
#else
  return false;
#endif
}

// The door is blocked in poll() on its link with a timeout (a look with a
// zero timeout is no wait).  /proc/<pid>/syscall holds the number of the
// system call the process is blocked in and its arguments, or "running";
// the numbers are x86-64's.
ScriptedCaller::Blocked ScriptedCaller::door_blocked_on_input() const {
  if (!sees_door_waits()) return Blocked::Unknown;
  if (pid_ <= 0 || exited_) return Blocked::No;
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/syscall").c_str(), "r");
  if (!f) return Blocked::Unknown;
  char line[256] = {};
  bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return Blocked::Unknown;
  long number = -1;
  unsigned long long args[3] = {};
  // "running" holds no number, so nothing is parsed and the door counts as not waiting.
  if (std::sscanf(line, "%ld %llx %llx %llx", &number, &args[0], &args[1], &args[2]) < 4) return Blocked::No;
  constexpr long kPoll = 7, kPpoll = 271;
  // The timeout is a 32-bit int in a wider register: an endless wait reads as 0xffffffff, which
  // the cast turns into -1, while 0 is a mere look.
  if (number == kPoll) return static_cast<int>(args[2]) != 0 ? Blocked::Yes : Blocked::No;
  // Here the third argument is the address of the timeout, not its value, so a ppoll with a
  // timeout cannot be told from a mere look and counts as No.
  if (number == kPpoll) return args[2] == 0 ? Blocked::Yes : Blocked::No;  // no timeout at all
  return Blocked::No;
}

bool ScriptedCaller::wait_for_key_wait(int timeout_ms) {
  if (opt_.mode != LinkMode::Socket && opt_.mode != LinkMode::Stdio) return false;
  // The keys sent are taken once the socket's send queue, or the pipe to the
  // door's standard input, holds none of them.
  auto keys_taken = [this] {
    int unread = 0;
    const unsigned long request = opt_.mode == LinkMode::Socket ? SIOCOUTQ : FIONREAD;
    return link_out_ >= 0 && ioctl(link_out_, request, &unread) == 0 && unread == 0;
  };
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    if (!pump_once(0)) return false;
    // Asked before the door's state: a door seen blocked while keys are still unread may be just
    // about to wake for them.
    if (keys_taken()) {
      Blocked blocked = door_blocked_on_input();
      // The fallback needs some output after the last keys, so where the system call cannot be
      // read, a key that prints nothing runs into the timeout.
      const bool quiet = output_since_keys_ && now_ms() - last_output_ms_ >= kQuietMs;
      if (blocked == Blocked::Yes || (blocked == Blocked::Unknown && quiet && running())) {
        // Everything the door wrote before it blocked is in the socket by now.
        pump_once(0);
        return true;
      }
    }
    if (now_ms() >= deadline) return false;
    pump_once(1);
  }
}

// raw_ holds everything since the start and is not cleared, so an earlier occurrence also counts;
// the same goes for wait_for_console.
bool ScriptedCaller::wait_for_raw(std::string_view bytes, int timeout_ms) {
  return wait_until([&] { return raw_.find(bytes) != std::string::npos; }, timeout_ms);
}

bool ScriptedCaller::wait_for_console(std::string_view text, int timeout_ms) {
  return wait_until([&] { return console_.find(text) != std::string::npos; }, timeout_ms);
}

// The descriptor is non-blocking, so the bytes may go out in pieces, and a false result can follow
// a partial write. The deadline is checked only when the link is full.
bool ScriptedCaller::write_all(int fd, std::string_view bytes) {
  if (fd < 0) return false;
  int64_t deadline = now_ms() + kDefaultTimeoutMs;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = opt_.mode == LinkMode::Socket
                    ? ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                    : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (now_ms() > deadline) return false;
      // The door is busy writing: read its output so that it can go on.
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 20);
      if (fd != link_in_) pump_once(0);
      continue;
    }
    return false;  // the door has gone
  }
  return true;
}

bool ScriptedCaller::send_raw(std::string_view bytes) {
  // Takes in earlier output first, so that output_since_keys_ starts afresh and reflects only what
  // comes after these keys.
  pump_once(0);
  output_since_keys_ = false;
  return write_all(link_out_, bytes);
}

bool ScriptedCaller::send(std::string_view keys) {
  return send_raw(opt_.mode == LinkMode::Socket ? TelnetClient::escape(keys) : std::string(keys));
}

bool ScriptedCaller::send_line(std::string_view text) {
  return send(std::string(text) + opt_.enter);
}

std::string ScriptedCaller::screen_dump() const {
  std::string out = screen_.dump();
  out += "---- last bytes from the door ----\n" + visible(tail(raw_, 600)) + "\n";
  if (!console_.empty()) out += "---- console ----\n" + tail(console_, 1500) + "\n";
  return out;
}

// Counts what waits in the kernel, not what raw_ already holds. Zero is also the answer for a
// closed link, so it is no sign of a live one.
size_t ScriptedCaller::unread_bytes() const {
  int waiting = 0;
  if (link_in_ < 0 || ioctl(link_in_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<size_t>(waiting);
}

void ScriptedCaller::hang_up() {
  // Collects what the door has already sent, since closing the link discards it. The console stays
  // open, so the door's reaction to the lost caller can still be watched.
  pump_once(0);
  if (link_out_ != link_in_) close_fd(link_out_);
  close_fd(link_in_);
  link_out_ = -1;
}

void ScriptedCaller::send_signal(int signal) {
  // Reaping first keeps the signal from going to a pid that was already collected and may belong
  // to another process. Only the program itself gets it, not its group.
  if (pid_ > 0 && !reap(false)) kill(pid_, signal);
}

std::optional<int> ScriptedCaller::wait_exit(int timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  // Output is read during the wait, because a program stuck on a full pipe would never reach its
  // exit. The 20 ms slices let a silent exit be noticed soon.
  while (!reap(false)) {
    int64_t rem = deadline - now_ms();
    if (rem <= 0) return std::nullopt;
    pump_once(static_cast<int>(std::min<int64_t>(rem, 20)));
  }
  // What the program wrote last; a child of its own may still hold a pipe.
  int64_t drain_until = now_ms() + 200;
  while ((link_in_ >= 0 || console_fd_ >= 0) && now_ms() < drain_until) pump_once(10);
  return exit_code_;
}

bool ScriptedCaller::running() { return !reap(false); }

// The text returned is standard output alone, as standard error goes to the console pipe in the
// Batch mode. The checks are EXPECTs, so the text comes back even after a failure. A job that
// times out fails both checks, the second with -1 as its code, and is killed when `job` is
// destroyed.
std::string run_sysop_job(GameDir& dir, const std::vector<std::string>& args, int exit_code, int timeout_ms) {
  CallerOptions o;
  o.mode = LinkMode::Batch;
  o.args = args;
  ScriptedCaller job(dir, o);
  std::optional<int> code = job.wait_exit(timeout_ms);
  const std::string named = args.empty() ? std::string("the job") : args.front();
  EXPECT_TRUE(code.has_value()) << named << " did not end";
  EXPECT_EQ(exit_code, code.value_or(-1)) << named << "\n" << job.raw_output();
  return job.raw_output();
}

}  // namespace harness
