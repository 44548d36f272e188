// The caller's link: the local console, an inherited telnet socket, or the
// standard input and output a BBS wires to the caller; and the memory link of
// the unit tests.  Everything that ends a call (end of file, a reset or
// broken connection, SIGHUP, SIGTERM, the time limit, inactivity) ends the
// program through od_exit, from the main flow, so that the game's exit
// routine always runs.  Signal handlers only set a flag and wake the wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "frame/doorkit/call_state.h"
#include "frame/doorkit/cp437.h"
#include "frame/doorkit/door_kit.h"
#include "frame/doorkit/kit_internal.h"
#include "frame/doorkit/telnet.h"
#include "platform/platform.h"

namespace kit {

namespace {

// How long a write may wait for a peer that does not read.
constexpr int kWriteStallMs = 60000;

struct LinkState : CallState {
  bool open = false;
  OdLink kind = OdLink::Local;
  int in_fd = 0;
  int out_fd = 1;
  bool socket = false;
  bool raw_set = false;
  termios saved_termios{};
  bool lost = false;
  bool input_ended = false;  // a local console whose input is not a terminal ran dry
  TelnetFilter filter{false};
  Utf8Decoder decoder;
};

LinkState g_link;


volatile sig_atomic_t g_signal = 0;
bool g_signal_while_exiting = false;
int g_wake[2] = {-1, -1};

void restore_terminal() {
  if (!g_link.raw_set) return;
  tcsetattr(g_link.in_fd, TCSANOW, &g_link.saved_termios);
  g_link.raw_set = false;
}

void set_raw_terminal(int fd, bool keep_output_processing) {
  termios t{};
  if (!isatty(fd) || tcgetattr(fd, &t) != 0) return;
  g_link.saved_termios = t;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  if (!keep_output_processing) t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return;
  g_link.raw_set = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(restore_terminal);
  }
}

void on_signal(int sig) {
  int saved = errno;
  g_signal = sig;
  if (g_wake[1] >= 0) (void)!::write(g_wake[1], "s", 1);
  errno = saved;
}

[[noreturn]] void hang_up(const char* why) {
  g_link.lost = true;
  od_log_write(why);
  od_exit(0);
}

void handle_pending_signal() {
  int sig = g_signal;
  if (sig == 0) return;
  g_signal = 0;
  if (exit_in_progress()) {
    if (sig == SIGHUP) g_link.lost = true;
    g_signal_while_exiting = true;
    return;
  }
  if (sig == SIGHUP) hang_up("Carrier lost (hang-up signal)");
  od_log_write(sig == SIGTERM ? "Ended by the BBS (SIGTERM)" : "Ended by a signal");
  od_exit(0);
}

// Writes everything or reports the link lost.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kWriteStallMs) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        continue;
    }
    return false;
  }
  return true;
}

bool input_is_utf8() { return g_link.kind == OdLink::Local || od_control.utf8; }

void absorb(const unsigned char* bytes, size_t length) {
  std::string data, reply;
  g_link.filter.feed(bytes, length, data, reply);
  if (!reply.empty() && g_link.socket && !g_link.lost && !write_all(g_link.out_fd, reply)) {
    if (exit_in_progress()) g_link.lost = true;
    else hang_up("Carrier lost (telnet answer could not be sent)");
  }
  if (data.empty()) return;
  std::string decoded;
  if (input_is_utf8()) {
    for (char c : data) g_link.decoder.feed(static_cast<unsigned char>(c), decoded);
  } else {
    decoded.swap(data);
  }
  for (char c : decoded) g_link.pending.push_back(static_cast<unsigned char>(c));
}

// End of the caller's input.  A local console fed from a file or /dev/null
// (a batch job under cron) simply has no more keys; any other link has lost
// its caller.  Returns -1 to a caller that does not wait.
int input_ended(int timeout_ms) {
  if (g_link.kind == OdLink::Local && !isatty(g_link.in_fd)) {
    g_link.input_ended = true;
    if (timeout_ms < 0) {
      od_log_write("No more keys on the console input");
      od_exit(0);
    }
    return -1;
  }
  hang_up("Carrier lost");
}

}  // namespace

bool node_from_command_line = false;

bool socket_usable(int fd) {
  if (fd < 0 || fcntl(fd, F_GETFD) == -1) return false;
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void link_install_signals() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void link_open() {
  link_close();
  LinkState& L = g_link;
  L.kind = od_control.link;
  L.lost = false;
  L.input_ended = false;
  L.pending.clear();
  L.decoder.reset();
  L.socket = false;
  L.in_fd = 0;
  L.out_fd = 1;
  L.filter = TelnetFilter(L.kind == OdLink::Socket);
  switch (L.kind) {
    case OdLink::Socket: {
      L.in_fd = L.out_fd = od_control.socket_fd;
      L.socket = true;
      // A child program must not keep the caller's connection open.
      int flags = fcntl(L.in_fd, F_GETFD);
      if (flags != -1) fcntl(L.in_fd, F_SETFD, flags | FD_CLOEXEC);
      L.open = true;
      if (!write_all(L.out_fd, L.filter.greeting())) hang_up("Carrier lost at start");
      break;
    }
    case OdLink::Stdio:
      set_raw_terminal(0, false);
      L.open = true;
      break;
    case OdLink::Local:
      set_raw_terminal(0, true);
      L.open = true;
      break;
    case OdLink::Memory:
      break;
  }
  L.last_activity_ms = plat::monotonic_ms();
}

void link_close() {
  restore_terminal();
  if (g_link.open && g_link.socket) ::close(g_link.in_fd);
  g_link.open = false;
  g_link.socket = false;
  g_link.timers = false;
}

void link_clear_local_screen() {
  if (g_link.kind != OdLink::Local || g_link.lost || !isatty(g_link.out_fd)) return;
  (void)write_all(g_link.out_fd, "\x1b[0m\x1b[2J\x1b[H");
}

void link_start_timers(int seconds_left) { start_call_timers(g_link, seconds_left); }

void link_stop_timers() { g_link.timers = false; }

bool link_lost() { return g_link.lost; }

void link_send(const char* bytes, size_t length) {
  if (memory_link_send(bytes, length)) return;
  handle_pending_signal();
  if (g_link.lost || length == 0) return;
  const bool utf8 = !g_link.open || g_link.kind == OdLink::Local || od_control.utf8;
  std::string out = utf8 ? cp437_to_utf8(std::string_view(bytes, length)) : std::string(bytes, length);
  if (g_link.socket) out = telnet_escape(out.data(), out.size());
  int fd = g_link.open ? g_link.out_fd : 1;
  note_output(g_link);
  if (write_all(fd, out)) return;
  if (!g_link.open) return;
  // While the exit routine runs, a lost caller only silences the output; the
  // routine goes on with its files.
  if (exit_in_progress()) {
    g_link.lost = true;
    return;
  }
  hang_up("Carrier lost (output)");
}

int link_receive(int timeout_ms) {
  if (int key; memory_link_receive(timeout_ms, &key)) return key;
  handle_pending_signal();
  // An exit routine that waits for a key gets no more once the call is over.
  if (g_link.lost || g_signal_while_exiting) od_exit(0);
  if (!g_link.pending.empty()) return take_pending(g_link);
  if (g_link.input_ended) return input_ended(timeout_ms);
  const int64_t start = plat::monotonic_ms();
  for (;;) {
    int64_t now = plat::monotonic_ms();
    check_call_timers(g_link, now);
    int64_t wait = -1;
    if (timeout_ms >= 0) wait = std::max<int64_t>(0, start + timeout_ms - now);
    int64_t timer = next_call_timer_ms(g_link, now);
    if (timer >= 0 && (wait < 0 || timer < wait)) wait = timer;
    pollfd fds[2] = {{g_link.in_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    int count = g_wake[0] >= 0 ? 2 : 1;
    int r = poll(fds, count, static_cast<int>(std::min<int64_t>(wait, 1 << 30)));
    if (r < 0 && errno != EINTR) hang_up("Carrier lost (poll failed)");
    if (count == 2 && (fds[1].revents & POLLIN)) {
      char drain[16];
      while (::read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    handle_pending_signal();
    if (g_link.lost || g_signal_while_exiting) od_exit(0);
    if (r > 0 && (fds[0].revents & POLLNVAL)) hang_up("Carrier lost (link closed)");
    if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      unsigned char buffer[512];
      ssize_t n = ::read(g_link.in_fd, buffer, sizeof buffer);
      if (n > 0) {
        absorb(buffer, static_cast<size_t>(n));
        if (!g_link.pending.empty()) return take_pending(g_link);
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return input_ended(timeout_ms);
    }
    if (timeout_ms >= 0 && plat::monotonic_ms() - start >= timeout_ms) return -1;
  }
}

}  // namespace kit
