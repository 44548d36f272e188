// The caller's link on POSIX: the local console, an inherited telnet socket,
// or the standard input and output a BBS wires to the caller.  This file
// holds only the descriptors, the terminal modes, the signals and the waits;
// what a call does with them is in link_common.cpp.  Signal handlers only set
// a flag and wake the wait.
//
// A write to the caller never blocks: a socket is written with MSG_DONTWAIT
// (its own mode is the BBS's and stays as it is), the standard output of a
// remote caller is switched to non-blocking for the call and back after it.
// Only the sysop's own console is written as it is.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/link_common.h"

namespace kit {

namespace {

struct LinkState : LinkCall {
  int in_fd = 0;
  int out_fd = 1;
  bool out_is_socket = false;  // written with send(), which can be told not to wait
  int saved_out_flags = -1;    // the output's file flags before the call made it non-blocking
  bool raw_set = false;
  termios saved_termios{};
};

LinkState g_link;

volatile sig_atomic_t g_signal = 0;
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

bool is_socket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void restore_output_flags() {
  if (g_link.saved_out_flags < 0) return;
  fcntl(g_link.out_fd, F_SETFL, g_link.saved_out_flags);
  g_link.saved_out_flags = -1;
}

// A remote caller's output, written so that no write waits.
void make_output_nonblocking(int fd) {
  g_link.out_is_socket = is_socket(fd);
  if (g_link.out_is_socket) return;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  g_link.saved_out_flags = flags;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(restore_output_flags);
  }
}

int output_fd() { return g_link.open ? g_link.out_fd : 1; }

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

void link_attach() {
  LinkState& L = g_link;
  L.in_fd = 0;
  L.out_fd = 1;
  L.out_is_socket = false;
  if (L.kind != OdLink::Socket) {
    // The sysop's own terminal keeps its output processing (LF starts a line).
    set_raw_terminal(0, L.kind == OdLink::Local);
    if (L.kind == OdLink::Stdio) make_output_nonblocking(L.out_fd);
    return;
  }
  L.in_fd = L.out_fd = od_control.socket_fd;
  L.socket = true;
  L.out_is_socket = true;
  // A child program must not keep the caller's connection open.
  int flags = fcntl(L.in_fd, F_GETFD);
  if (flags != -1) fcntl(L.in_fd, F_SETFD, flags | FD_CLOEXEC);
}

void link_detach() {
  restore_terminal();
  restore_output_flags();
  if (g_link.open && g_link.socket) ::close(g_link.in_fd);
  g_link.out_is_socket = false;
}

LinkCall& link_call() { return g_link; }

long link_write_some(const char* bytes, size_t size) {
  int fd = output_fd();
  bool socket = g_link.open && g_link.out_is_socket;
  ssize_t n = socket ? ::send(fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, bytes, size);
  if (n >= 0) return static_cast<long>(n);
  // A signal that broke off a write is looked at by the wait that follows.
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  return -1;
}

LinkWait link_wait_output(int64_t wait_ms) {
  pollfd fds[2] = {{output_fd(), POLLOUT, 0}, {g_wake[0], POLLIN, 0}};
  int count = g_wake[0] >= 0 ? 2 : 1;
  int r = poll(fds, count, static_cast<int>(std::clamp<int64_t>(wait_ms, 0, 1 << 30)));
  if (r < 0 && errno != EINTR) return LinkWait::Ended;
  if (count == 2 && (fds[1].revents & POLLIN)) {
    char drain[16];
    while (::read(g_wake[0], drain, sizeof drain) > 0) {
    }
  }
  if (r <= 0) return LinkWait::Nothing;
  if (fds[0].revents & POLLNVAL) return LinkWait::Closed;
  if (fds[0].revents & (POLLERR | POLLHUP)) return LinkWait::Ended;
  if (fds[0].revents & POLLOUT) return LinkWait::Ready;
  return LinkWait::Nothing;
}

LinkWait link_wait(int64_t wait_ms) {
  pollfd fds[2] = {{g_link.in_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  int count = g_wake[0] >= 0 ? 2 : 1;
  int r = poll(fds, count, static_cast<int>(std::min<int64_t>(wait_ms, 1 << 30)));
  if (r < 0 && errno != EINTR) link_hang_up("Carrier lost (poll failed)");
  if (count == 2 && (fds[1].revents & POLLIN)) {
    char drain[16];
    while (::read(g_wake[0], drain, sizeof drain) > 0) {
    }
  }
  if (r <= 0) return LinkWait::Nothing;
  if (fds[0].revents & POLLNVAL) return LinkWait::Closed;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return LinkWait::Ready;
  return LinkWait::Nothing;
}

long link_read(unsigned char* buffer, size_t size) {
  ssize_t n = g_link.socket ? ::recv(g_link.in_fd, buffer, size, MSG_DONTWAIT) : ::read(g_link.in_fd, buffer, size);
  if (n > 0) return static_cast<long>(n);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return -1;
}

bool link_input_is_terminal() { return isatty(g_link.in_fd); }

int link_console_rows() {
  if (!g_link.open || g_link.kind != OdLink::Local) return 0;
  winsize size = {};
  if (ioctl(g_link.out_fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

bool link_output_is_terminal() { return isatty(g_link.out_fd); }

// The sysop's terminal, and whatever runs before a link opens, is UTF-8.
bool link_sends_utf8() { return !g_link.open || g_link.kind == OdLink::Local || od_control.utf8; }

bool link_receives_utf8() { return g_link.kind == OdLink::Local || od_control.utf8; }

const char* link_take_signal(bool* hang_up) {
  int sig = g_signal;
  if (sig == 0) return nullptr;
  g_signal = 0;
  *hang_up = sig == SIGHUP;
  if (sig == SIGHUP) return "Carrier lost (hang-up signal)";
  return sig == SIGTERM ? "Ended by the BBS (SIGTERM)" : "Ended by a signal";
}

}  // namespace kit
