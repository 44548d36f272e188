// The caller's link on Windows: the local console (Win32 console API, code
// page 437), the WinSock socket a BBS hands on through DOOR32.SYS, or the
// standard input and output; and the memory link of the unit tests.  As on
// POSIX, everything that ends a call (end of input, a reset or broken
// connection, closing the console window, Ctrl-Break, the time limit,
// inactivity) ends the program through od_exit from the main flow.  The
// console control handler runs on its own thread and only sets a flag; the
// waits below look at it at least every kSliceMs.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>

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
// The longest a wait goes without looking at the control flag.
constexpr int kSliceMs = 50;

// What the console control handler saw.
enum ControlEvent { kNoEvent = 0, kHangUp = 1, kTerminate = 2, kInterrupt = 3 };

struct LinkState : CallState {
  bool open = false;
  OdLink kind = OdLink::Local;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  SOCKET sock = INVALID_SOCKET;
  bool socket = false;
  bool console_in = false;  // input is a console: key events
  bool modes_set = false;
  DWORD saved_in_mode = 0, saved_out_mode = 0;
  UINT saved_in_cp = 0, saved_out_cp = 0;
  bool lost = false;
  bool input_ended = false;  // a local console whose input is not a terminal ran dry
  TelnetFilter filter{false};
  Utf8Decoder decoder;
};

LinkState g_link;


std::atomic<int> g_signal{kNoEvent};
bool g_signal_while_exiting = false;

// A socket that DOOR32.SYS named but this process could not use directly
// (Wine knows only the sockets its own process made), and the duplicate
// made of it for this process.
SOCKET g_inherited = INVALID_SOCKET;
SOCKET g_duplicate = INVALID_SOCKET;

bool is_console(HANDLE h, DWORD* mode) {
  DWORD m = 0;
  if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &m)) return false;
  if (mode) *mode = m;
  return true;
}

void restore_terminal() {
  if (!g_link.modes_set) return;
  g_link.modes_set = false;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(in, nullptr)) {
    SetConsoleMode(in, g_link.saved_in_mode);
    if (g_link.saved_in_cp) SetConsoleCP(g_link.saved_in_cp);
  }
  if (is_console(out, nullptr)) {
    SetConsoleMode(out, g_link.saved_out_mode);
    if (g_link.saved_out_cp) SetConsoleOutputCP(g_link.saved_out_cp);
  }
}

// The console in raw mode: single key events without echo, Ctrl-C as a key,
// code page 437 both ways, and escape sequences interpreted on output.
void set_raw_console() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  bool any = false;
  if (is_console(in, &mode)) {
    g_link.saved_in_mode = mode;
    g_link.saved_in_cp = GetConsoleCP();
    SetConsoleMode(in, mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    SetConsoleCP(437);
    any = true;
  }
  if (is_console(out, &mode)) {
    g_link.saved_out_mode = mode;
    g_link.saved_out_cp = GetConsoleOutputCP();
    SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | 0x0004 /* ENABLE_VIRTUAL_TERMINAL_PROCESSING */);
    SetConsoleOutputCP(437);
    any = true;
  }
  if (!any) return;
  g_link.modes_set = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(restore_terminal);
  }
}

BOOL WINAPI on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: g_signal = kInterrupt; return TRUE;
    case CTRL_BREAK_EVENT: g_signal = kTerminate; return TRUE;
    case CTRL_CLOSE_EVENT:
      // The window is going away: the system ends the process once this
      // handler returns, so give the main flow a moment to save the record.
      g_signal = kHangUp;
      Sleep(3000);
      return TRUE;
    default: g_signal = kTerminate; return TRUE;
  }
}

bool winsock_started() {
  static bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

[[noreturn]] void hang_up(const char* why) {
  g_link.lost = true;
  od_log_write(why);
  od_exit(0);
}

void handle_pending_signal() {
  int sig = g_signal.exchange(kNoEvent);
  if (sig == kNoEvent) return;
  if (exit_in_progress()) {
    if (sig == kHangUp) g_link.lost = true;
    g_signal_while_exiting = true;
    return;
  }
  if (sig == kHangUp) hang_up("Carrier lost (console closed)");
  od_log_write(sig == kTerminate ? "Ended by the BBS (Ctrl-Break)" : "Ended by Ctrl-C");
  od_exit(0);
}

// Writes everything to the socket or reports the link lost.
bool send_all(SOCKET s, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int n = ::send(s, bytes.data() + done, static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 20)), 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set w;
      FD_ZERO(&w);
      FD_SET(s, &w);
      timeval tv{kWriteStallMs / 1000, 0};
      if (select(0, nullptr, &w, nullptr, &tv) > 0) continue;
    }
    return false;
  }
  return true;
}

// Writes everything to a handle (console, pipe or file).
bool write_handle(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 16));
    if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

bool write_all(const std::string& bytes) {
  if (g_link.open && g_link.socket) return send_all(g_link.sock, bytes);
  HANDLE out = g_link.open ? g_link.out : GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
  return write_handle(out, bytes);
}

// The console delivers code page 437 keys; only a caller who asked for
// UTF-8 sends it.
bool input_is_utf8() { return g_link.kind != OdLink::Local && od_control.utf8; }

void absorb(const unsigned char* bytes, size_t length) {
  std::string data, reply;
  g_link.filter.feed(bytes, length, data, reply);
  if (!reply.empty() && g_link.socket && !g_link.lost && !write_all(reply)) {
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
  if (g_link.kind == OdLink::Local && !g_link.console_in) {
    g_link.input_ended = true;
    if (timeout_ms < 0) {
      od_log_write("No more keys on the console input");
      od_exit(0);
    }
    return -1;
  }
  hang_up("Carrier lost");
}

// Key events of the console as bytes: characters as they are (code page
// 437), the cursor and editing keys as the VT sequences the key decoder
// knows.
void append_key_event(const KEY_EVENT_RECORD& k, std::string& out) {
  if (!k.bKeyDown) return;
  std::string one;
  unsigned char c = static_cast<unsigned char>(k.uChar.AsciiChar);
  if (c != 0) {
    one.assign(1, static_cast<char>(c));
  } else {
    switch (k.wVirtualKeyCode) {
      case VK_UP: one = "\x1b[A"; break;
      case VK_DOWN: one = "\x1b[B"; break;
      case VK_RIGHT: one = "\x1b[C"; break;
      case VK_LEFT: one = "\x1b[D"; break;
      case VK_HOME: one = "\x1b[H"; break;
      case VK_END: one = "\x1b[F"; break;
      case VK_INSERT: one = "\x1b[2~"; break;
      case VK_DELETE: one = "\x1b[3~"; break;
      case VK_PRIOR: one = "\x1b[5~"; break;
      case VK_NEXT: one = "\x1b[6~"; break;
      case VK_F1: one = "\x1b[11~"; break;
      case VK_F10: one = "\x1b[21~"; break;
      default: return;
    }
  }
  for (int i = 0; i < std::max<int>(1, k.wRepeatCount); ++i) out += one;
}

// Waits up to `wait_ms` for input and reads what there is: bytes read, 0 for
// nothing yet, -1 for the end of the input or a lost connection.
long read_some(unsigned char* buffer, size_t size, int wait_ms) {
  LinkState& L = g_link;
  if (L.socket) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(L.sock, &r);
    timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
    int ready = select(0, &r, nullptr, nullptr, &tv);
    if (ready == SOCKET_ERROR) return -1;
    if (ready == 0) return 0;
    int n = recv(L.sock, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    if (n > 0) return n;
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    return -1;
  }
  if (L.in == INVALID_HANDLE_VALUE || L.in == nullptr) return -1;
  if (L.console_in) {
    if (WaitForSingleObject(L.in, static_cast<DWORD>(wait_ms)) != WAIT_OBJECT_0) return 0;
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!ReadConsoleInputA(L.in, records, 32, &count)) return -1;
    std::string bytes;
    for (DWORD i = 0; i < count; ++i)
      if (records[i].EventType == KEY_EVENT) append_key_event(records[i].Event.KeyEvent, bytes);
    size_t n = std::min(bytes.size(), size);
    std::copy(bytes.begin(), bytes.begin() + n, buffer);
    // Whatever did not fit waits in front of the next read.
    for (size_t i = n; i < bytes.size(); ++i) L.pending.push_back(static_cast<unsigned char>(bytes[i]));
    return static_cast<long>(n);
  }
  if (GetFileType(L.in) == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (!PeekNamedPipe(L.in, nullptr, 0, nullptr, &available, nullptr)) return -1;
    if (available == 0) {
      Sleep(static_cast<DWORD>(std::min(wait_ms, 10)));
      return 0;
    }
    size = std::min<size_t>(size, available);
  }
  DWORD n = 0;
  if (!ReadFile(L.in, buffer, static_cast<DWORD>(size), &n, nullptr) || n == 0) return -1;
  return static_cast<long>(n);
}

}  // namespace

bool node_from_command_line = false;

// The handle DOOR32.SYS names is used directly when it is a socket of this
// process.  Under Wine (and with some BBS packages) an inherited socket is
// not known to this process's WinSock: it is then duplicated for this
// process, and the duplicate is used.
bool socket_usable(int fd) {
  if (fd <= 0 || !winsock_started()) return false;
  SOCKET s = static_cast<SOCKET>(fd);
  if (s == g_inherited && g_duplicate != INVALID_SOCKET) return true;
  int type = 0;
  int length = sizeof type;
  if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0) return true;
  if (WSAGetLastError() != WSAENOTSOCK) return false;
  WSAPROTOCOL_INFOW info;
  if (WSADuplicateSocketW(s, GetCurrentProcessId(), &info) != 0) return false;
  SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
  if (copy == INVALID_SOCKET) return false;
  g_inherited = s;
  g_duplicate = copy;
  return true;
}

void link_install_signals() { SetConsoleCtrlHandler(on_control, TRUE); }

void link_open() {
  link_close();
  LinkState& L = g_link;
  L.kind = od_control.link;
  L.lost = false;
  L.input_ended = false;
  L.pending.clear();
  L.decoder.reset();
  L.socket = false;
  L.sock = INVALID_SOCKET;
  L.in = GetStdHandle(STD_INPUT_HANDLE);
  L.out = GetStdHandle(STD_OUTPUT_HANDLE);
  L.console_in = false;
  L.filter = TelnetFilter(L.kind == OdLink::Socket);
  switch (L.kind) {
    case OdLink::Socket: {
      SOCKET s = static_cast<SOCKET>(od_control.socket_fd);
      L.sock = (s == g_inherited && g_duplicate != INVALID_SOCKET) ? g_duplicate : s;
      L.socket = true;
      // A child program must not keep the caller's connection open.
      SetHandleInformation(reinterpret_cast<HANDLE>(L.sock), HANDLE_FLAG_INHERIT, 0);
      if (L.sock != s) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
      L.open = true;
      if (!write_all(L.filter.greeting())) hang_up("Carrier lost at start");
      break;
    }
    case OdLink::Stdio:
    case OdLink::Local:
      set_raw_console();
      L.console_in = is_console(L.in, nullptr);
      L.open = true;
      break;
    case OdLink::Memory:
      break;
  }
  L.last_activity_ms = plat::monotonic_ms();
}

void link_close() {
  restore_terminal();
  if (g_link.open && g_link.socket) {
    // Closed, never shut down: the BBS holds the same connection.
    closesocket(g_link.sock);
    if (g_link.sock == g_duplicate && g_inherited != INVALID_SOCKET) {
      if (closesocket(g_inherited) != 0) CloseHandle(reinterpret_cast<HANDLE>(g_inherited));
      g_inherited = g_duplicate = INVALID_SOCKET;
    }
  }
  g_link.open = false;
  g_link.socket = false;
  g_link.timers = false;
}

void link_clear_local_screen() {
  if (g_link.kind != OdLink::Local || g_link.lost || !is_console(g_link.out, nullptr)) return;
  (void)write_all("\x1b[0m\x1b[2J\x1b[H");
}

void link_start_timers(int seconds_left) { start_call_timers(g_link, seconds_left); }

void link_stop_timers() { g_link.timers = false; }

bool link_lost() { return g_link.lost; }

void link_send(const char* bytes, size_t length) {
  if (memory_link_send(bytes, length)) return;
  handle_pending_signal();
  if (g_link.lost || length == 0) return;
  // The console shows code page 437 itself; only a caller who asked for
  // UTF-8 gets it.
  const bool utf8 = g_link.open && g_link.kind != OdLink::Local && od_control.utf8;
  std::string out = utf8 ? cp437_to_utf8(std::string_view(bytes, length)) : std::string(bytes, length);
  if (g_link.socket) out = telnet_escape(out.data(), out.size());
  note_output(g_link);
  if (write_all(out)) return;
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
    int slice = static_cast<int>(wait < 0 ? kSliceMs : std::min<int64_t>(wait, kSliceMs));
    unsigned char buffer[512];
    long n = read_some(buffer, sizeof buffer, slice);
    handle_pending_signal();
    if (g_link.lost || g_signal_while_exiting) od_exit(0);
    if (n > 0) {
      absorb(buffer, static_cast<size_t>(n));
      if (!g_link.pending.empty()) return take_pending(g_link);
      continue;
    }
    if (n < 0) return input_ended(timeout_ms);
    if (timeout_ms >= 0 && plat::monotonic_ms() - start >= timeout_ms) return -1;
  }
}

}  // namespace kit
