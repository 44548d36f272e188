// A minimal stand-in for the door kit so that the game links and unit tests
// can run on the memory link while the real kit is being built.  Plain text
// only: colour codes are dropped, no screen model, no drop files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "frame/doorkit/opendoor.h"
#include "platform/platform.h"

// Printed text passes through strip_codes and then emit, which writes to standard output or, once
// od_test_begin has switched to memory, to a string that od_test_take_output hands over and
// empties. Keys come only from the queue that od_test_feed_keys fills, so they must be fed before
// the code under test asks for them. Waiting on an empty queue ends the run through od_exit.
// Screen, window and menu calls do nothing or return fixed answers.
OdControl od_control;

namespace {
bool g_memory = false;
std::deque<int> g_keys;
std::string g_out;

void emit(const std::string& s) {
  if (g_memory) g_out += s; else { fwrite(s.data(), 1, s.size(), stdout); fflush(stdout); }
}
// Each delimiter flips between text and code, so with a backtick as delimiter "`red`Hi" gives
// "Hi". The state starts afresh on every call: a code must open and close within one string.
std::string strip_codes(const std::string& s) {
  std::string r; bool in = false;
  for (char c : s) { if (c == od_control.colour_delimiter) { in = !in; continue; } if (!in) r += c; }
  return r;
}
}  // namespace

void od_parse_cmd_line(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The ++i consumes the value, so "-N 3 -L" sets node 3 and goes on at -L; a trailing -N has no
    // value and is ignored.
    if ((a == "-N" || a == "-n") && i + 1 < argc) od_control.node = atoi(argv[++i]);
    else if (a == "-L" || a == "-l") od_control.local_mode = true;
    else if ((a == "-D" || a == "-d") && i + 1 < argc) od_control.drop_path = argv[++i];
  }
}
void od_parse_cmd_line(const char*) {}
void od_init() {}
// The before_exit hook runs first because neither way out returns: a memory run throws
// OdExitCalled to the test, a normal one ends the process.
void od_exit(int code, bool) {
  if (od_control.before_exit) od_control.before_exit();
  if (g_memory) throw OdExitCalled{code};
  std::exit(code);
}
void od_vprintf(const char* format, va_list args) {
  char buf[8192];
  vsnprintf(buf, sizeof buf, format, args);
  emit(strip_codes(buf));
}
void od_printf(const char* format, ...) { va_list a; va_start(a, format); od_vprintf(format, a); va_end(a); }
void od_disp_str(const char* text) { emit(strip_codes(text)); }
void od_putch(char c) { emit(std::string(1, c)); }
void od_repeat(char c, int n) { if (n > 0) emit(std::string(n, c)); }
void od_disp_emu(const char* text, bool) { emit(text); }
void od_clr_scr() { emit("\f"); }
void od_clr_line() {}
void od_set_cursor(int, int) {}
void od_set_attrib(int) {}
int od_get_key(bool wait) {
  // With wait set, od_exit leaves by exception or process end, which is also what stops the
  // endless loops of od_get_answer and od_input_str when the keys run out. Without wait, 0 means
  // no key.
  if (g_keys.empty()) { if (wait) od_exit(0); return 0; }
  int k = g_keys.front(); g_keys.pop_front(); return k;
}
char od_get_answer(const char* keys) {
  for (;;) {
    int k = od_get_key(true);
    for (const char* p = keys; *p; ++p)
      if (toupper((unsigned char)*p) == toupper(k)) return *p;
  }
}
// The buffer needs max_length + 1 bytes, the last for the terminating zero. Keys beyond max_length
// or outside lo to hi are dropped, and reading goes on until Enter.
void od_input_str(char* buffer, int max_length, unsigned char lo, unsigned char hi) {
  std::string s;
  for (;;) {
    int k = od_get_key(true);
    if (k == '\r' || k == '\n') break;
    if ((k == 8 || k == 127) && !s.empty()) { s.pop_back(); continue; }
    if (k >= lo && k <= hi && (int)s.size() < max_length) s += (char)k;
  }
  strcpy(buffer, s.c_str());
}
void od_clear_keybuffer() {}
bool od_send_file(const char*) { return false; }
bool od_draw_box(int, int, int, int) { return true; }
struct OdWindow { int dummy; };
OdWindow* od_window_create(int, int, int, int, const char*, int, int, int) { return new OdWindow{}; }
bool od_window_remove(OdWindow* w) { delete w; return true; }
bool od_save_screen(void*) { return true; }
bool od_restore_screen(void*) { return true; }
int od_popup_menu(const char*, const char*, int, int, int) { return 0; }
std::string od_multiline_edit(const std::string& initial, int, int, int, int, size_t, OdEditMenuCallback) { return initial; }
void od_log_write(const char* text) { if (!g_memory) fprintf(stderr, "LOG: %s\n", text); }
void od_set_statusline(int) {}
int od_spawn(const std::vector<std::string>& argv) {
  auto r = plat::spawn_wait(argv, true);
  return r.started ? r.exit_code : -1;
}
OdCell od_screen_cell(int, int) { return {' ', 7}; }
int od_cursor_row() { return 1; }
int od_cursor_column() { return 1; }
int od_current_attrib() { return 7; }
void od_test_begin(bool ansi, bool avatar, bool rip) {
  g_memory = true; g_keys.clear(); g_out.clear();
  od_control.user_ansi = ansi; od_control.user_avatar = avatar; od_control.user_rip = rip;
  od_control.link = OdLink::Memory;
}
void od_test_feed_keys(const std::string& keys) { for (unsigned char c : keys) g_keys.push_back(c); }
std::string od_test_take_output() { std::string r; r.swap(g_out); return r; }
void od_test_end() { g_memory = false; g_keys.clear(); g_out.clear(); }
