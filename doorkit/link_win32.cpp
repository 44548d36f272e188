// The caller's link on Windows: the local console (Win32 console API, code
// page 437), the WinSock socket a BBS hands on through DOOR32.SYS, or the
// standard input and output.  This file holds only the handles, the console
// modes, the control events and the waits; what a call does with them is in
// link_common.cpp.  The console control handler runs on its own thread and
// only sets a flag; the waits below look at it at least every kSliceMs.
//
// Output to a socket or a pipe goes through a writer thread: the main flow
// hands it one piece at a time and waits for it in slices, like for a key,
// so a caller who does not read cannot hold the program in a write.  The
// socket or pipe keeps the mode the BBS gave it.  Only the sysop's console
// is written directly.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/link_common.h"

namespace kit {

namespace {

// The longest a wait goes without looking at the control flag.
constexpr int kSliceMs = 50;
// The most the writer thread is handed at a time.
constexpr size_t kPieceBytes = 4096;

// What the console control handler saw.
enum ControlEvent { kNoEvent = 0, kHangUp = 1, kTerminate = 2, kInterrupt = 3 };

struct LinkState : LinkCall {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  SOCKET sock = INVALID_SOCKET;
  bool console_in = false;  // input is a console: key events
  DWORD pipe_ready = 0;     // bytes the last wait saw in an input pipe
  bool modes_set = false;
  DWORD saved_in_mode = 0, saved_out_mode = 0;
  UINT saved_in_cp = 0, saved_out_cp = 0;
};

LinkState g_link;

std::atomic<int> g_signal{kNoEvent};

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

// Writes everything to the socket; false when the link is gone.  A socket
// the BBS made non-blocking is waited for here (the writer thread's wait).
bool send_all(SOCKET s, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    int n = ::send(s, bytes + done, static_cast<int>(std::min<size_t>(size - done, 1 << 20)), 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set w;
      FD_ZERO(&w);
      FD_SET(s, &w);
      timeval tv{0, kSliceMs * 1000};
      if (select(0, nullptr, &w, nullptr, &tv) != SOCKET_ERROR) continue;
    }
    return false;
  }
  return true;
}

// Writes everything to a handle (console, pipe or file).
bool write_handle(HANDLE h, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1 << 16));
    if (!WriteFile(h, bytes + done, chunk, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

// The writer thread and the piece it was handed.  Made once and never
// freed: a thread still blocked on a caller who does not read may be using
// the piece while the program ends.
struct Writer {
  HANDLE thread = nullptr;
  HANDLE go = nullptr;    // set when a piece is there to write
  HANDLE done = nullptr;  // set when it is written, or failed
  SOCKET sock = INVALID_SOCKET;
  HANDLE out = INVALID_HANDLE_VALUE;
  std::string piece;
  bool ok = false;
  bool busy = false;      // a piece handed and its end not yet taken
};

Writer* g_writer = nullptr;

DWORD WINAPI writer_main(void* arg) {
  Writer* w = static_cast<Writer*>(arg);
  for (;;) {
    if (WaitForSingleObject(w->go, INFINITE) != WAIT_OBJECT_0) return 0;
    if (w->sock != INVALID_SOCKET) w->ok = send_all(w->sock, w->piece.data(), w->piece.size());
    else w->ok = write_handle(w->out, w->piece.data(), w->piece.size());
    SetEvent(w->done);
  }
}

Writer* writer() {
  if (g_writer) return g_writer;
  Writer* w = new Writer;
  w->go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  w->done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (w->go && w->done) w->thread = CreateThread(nullptr, 0, writer_main, w, 0, nullptr);
  if (!w->thread) return nullptr;
  g_writer = w;
  return w;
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

// The key events waiting in the console as bytes, at most `size` of them.
long read_console(unsigned char* buffer, size_t size) {
  LinkState& L = g_link;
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

void link_attach() {
  LinkState& L = g_link;
  L.sock = INVALID_SOCKET;
  L.in = GetStdHandle(STD_INPUT_HANDLE);
  L.out = GetStdHandle(STD_OUTPUT_HANDLE);
  L.console_in = false;
  if (L.kind != OdLink::Socket) {
    set_raw_console();
    L.console_in = is_console(L.in, nullptr);
    return;
  }
  SOCKET s = static_cast<SOCKET>(od_control.socket_fd);
  L.sock = (s == g_inherited && g_duplicate != INVALID_SOCKET) ? g_duplicate : s;
  L.socket = true;
  // A child program must not keep the caller's connection open.
  SetHandleInformation(reinterpret_cast<HANDLE>(L.sock), HANDLE_FLAG_INHERIT, 0);
  if (L.sock != s) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
}

void link_detach() {
  restore_terminal();
  if (g_link.open && g_link.socket) {
    // Closed, never shut down: the BBS holds the same connection.
    closesocket(g_link.sock);
    if (g_link.sock == g_duplicate && g_inherited != INVALID_SOCKET) {
      if (closesocket(g_inherited) != 0) CloseHandle(reinterpret_cast<HANDLE>(g_inherited));
      g_inherited = g_duplicate = INVALID_SOCKET;
    }
  }
}

LinkCall& link_call() { return g_link; }

namespace {

// The caller's output goes through the writer: a socket, or a remote
// caller's standard output that is no console.
bool output_through_writer() {
  if (!g_link.open || g_link.kind == OdLink::Local) return false;
  return g_link.socket || !is_console(g_link.out, nullptr);
}

}  // namespace

long link_write_some(const char* bytes, size_t size) {
  if (!output_through_writer()) {
    HANDLE out = g_link.open ? g_link.out : GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return -1;
    return write_handle(out, bytes, size) ? static_cast<long>(size) : -1;
  }
  Writer* w = writer();
  if (!w) return -1;
  if (w->busy) {
    if (WaitForSingleObject(w->done, 0) != WAIT_OBJECT_0) return 0;
    w->busy = false;
    // The piece is the start of these bytes, unless it was of a write given
    // up before: then these bytes go as a piece of their own.
    bool same = w->piece.size() <= size && std::memcmp(w->piece.data(), bytes, w->piece.size()) == 0;
    if (same) return w->ok ? static_cast<long>(w->piece.size()) : -1;
  }
  w->sock = g_link.socket ? g_link.sock : INVALID_SOCKET;
  w->out = g_link.out;
  w->piece.assign(bytes, std::min(size, kPieceBytes));
  ResetEvent(w->done);
  w->busy = true;
  SetEvent(w->go);
  return 0;
}

LinkWait link_wait_output(int64_t wait_ms) {
  if (!output_through_writer() || !g_writer || !g_writer->busy) return LinkWait::Ready;
  const DWORD slice = static_cast<DWORD>(std::clamp<int64_t>(wait_ms, 0, kSliceMs));
  return WaitForSingleObject(g_writer->done, slice) == WAIT_OBJECT_0 ? LinkWait::Ready : LinkWait::Nothing;
}

// A slice at most, so that a control event is seen soon.
LinkWait link_wait(int64_t wait_ms) {
  LinkState& L = g_link;
  const int slice = static_cast<int>(wait_ms < 0 ? kSliceMs : std::min<int64_t>(wait_ms, kSliceMs));
  L.pipe_ready = 0;
  if (L.socket) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(L.sock, &r);
    timeval tv{slice / 1000, (slice % 1000) * 1000};
    int ready = select(0, &r, nullptr, nullptr, &tv);
    if (ready == SOCKET_ERROR) return LinkWait::Ended;
    return ready == 0 ? LinkWait::Nothing : LinkWait::Ready;
  }
  if (L.in == INVALID_HANDLE_VALUE || L.in == nullptr) return LinkWait::Ended;
  if (L.console_in)
    return WaitForSingleObject(L.in, static_cast<DWORD>(slice)) == WAIT_OBJECT_0 ? LinkWait::Ready : LinkWait::Nothing;
  if (GetFileType(L.in) != FILE_TYPE_PIPE) return LinkWait::Ready;
  DWORD available = 0;
  if (!PeekNamedPipe(L.in, nullptr, 0, nullptr, &available, nullptr)) return LinkWait::Ended;
  if (available == 0) {
    Sleep(static_cast<DWORD>(std::min(slice, 10)));
    return LinkWait::Nothing;
  }
  L.pipe_ready = available;
  return LinkWait::Ready;
}

long link_read(unsigned char* buffer, size_t size) {
  LinkState& L = g_link;
  if (L.socket) {
    int n = recv(L.sock, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    if (n > 0) return n;
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    return -1;
  }
  if (L.console_in) return read_console(buffer, size);
  // A pipe is read no further than the wait saw, so that the read cannot block.
  if (L.pipe_ready > 0) size = std::min<size_t>(size, L.pipe_ready);
  DWORD n = 0;
  if (!ReadFile(L.in, buffer, static_cast<DWORD>(size), &n, nullptr) || n == 0) return -1;
  return static_cast<long>(n);
}

bool link_input_is_terminal() { return g_link.console_in; }

int link_console_rows() { return 0; }  // the console window keeps its 25 rows

bool link_output_is_terminal() { return is_console(g_link.out, nullptr); }

// The console shows code page 437 itself; only a caller who asked for UTF-8
// gets it, and sends it.
bool link_sends_utf8() { return g_link.open && g_link.kind != OdLink::Local && od_control.utf8; }

bool link_receives_utf8() { return g_link.kind != OdLink::Local && od_control.utf8; }

const char* link_take_signal(bool* hang_up) {
  int sig = g_signal.exchange(kNoEvent);
  if (sig == kNoEvent) return nullptr;
  *hang_up = sig == kHangUp;
  if (sig == kHangUp) return "Carrier lost (console closed)";
  return sig == kTerminate ? "Ended by the BBS (Ctrl-Break)" : "Ended by Ctrl-C";
}

}  // namespace kit
