// A minimal stand-in for the kit's terminal layer until the real one is
// built: plain text only, colour codes dropped, no screen model.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/doorkit/kit_internal.h"
#include "frame/doorkit/opendoor.h"

namespace {
// Drops everything between pairs of delimiters, and the delimiters too: with a backtick, "A`red`B"
// becomes "AB". An unpaired delimiter hides the rest of its string, but not the next call's text.
std::string strip_codes(const std::string& s) {
  std::string r; bool in = false;
  for (char c : s) { if (c == od_control.colour_delimiter) { in = !in; continue; } if (!in) r += c; }
  return r;
}
}  // namespace

namespace kit { void terminal_reset() {} }

void od_vprintf(const char* format, va_list args) {
  char buf[8192];
  // Output is cut at 8191 characters plus the terminating zero. Formatting comes before stripping,
  // so codes inside the arguments are dropped as well.
  vsnprintf(buf, sizeof buf, format, args);
  kit::link_send(strip_codes(buf));
}
void od_printf(const char* format, ...) { va_list a; va_start(a, format); od_vprintf(format, a); va_end(a); }
void od_disp_str(const char* text) { kit::link_send(strip_codes(text)); }
// Sent without strip_codes, so a delimiter character passed here is printed as it is.
void od_putch(char c) { kit::link_send(&c, 1); }
void od_repeat(char c, int n) { if (n > 0) kit::link_send(std::string(n, c)); }
void od_disp_emu(const char* text, bool) { kit::link_send(text, strlen(text)); }
void od_clr_scr() { kit::link_send("\f", 1); }
void od_clr_line() {}
void od_set_cursor(int, int) {}
void od_set_attrib(int) {}
// Turns wait into the link's timeout, -1 to block and 0 to poll, and the link's -1 for no byte
// into 0.
int od_get_key(bool wait) { int k = kit::link_receive(wait ? -1 : 0); return k < 0 ? 0 : k; }
// Ignores case but returns the character as spelled in keys: with "YN\r", a typed y gives Y. Other
// keys are swallowed, and the loop ends without a match only when the link ends the call.
char od_get_answer(const char* keys) {
  for (;;) {
    int k = od_get_key(true);
    for (const char* p = keys; *p; ++p)
      if (toupper((unsigned char)*p) == toupper(k)) return *p;
  }
}
// Collects keys until Enter and always terminates the buffer, which therefore needs max_length + 1
// bytes. Enter at once leaves an empty string.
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
// The caller owns the window and must give it back to od_window_remove, which deletes it.
OdWindow* od_window_create(int, int, int, int, const char*, int, int, int) { return new OdWindow{}; }
bool od_window_remove(OdWindow* w) { delete w; return true; }
bool od_save_screen(void*) { return true; }
bool od_restore_screen(void*) { return true; }
int od_popup_menu(const char*, const char*, int, int, int) { return 0; }
std::string od_multiline_edit(const std::string& initial, int, int, int, int, size_t, OdEditMenuCallback) { return initial; }
OdCell od_screen_cell(int, int) { return {' ', 7}; }
int od_cursor_row() { return 1; }
int od_cursor_column() { return 1; }
int od_current_attrib() { return 7; }
// Starts with empty buffers, so nothing from an earlier test carries over. The od_control fields
// set here keep their values after od_test_end.
void od_test_begin(bool ansi, bool avatar, bool rip) {
  kit::memory_link_begin();
  od_control.user_ansi = ansi; od_control.user_avatar = avatar; od_control.user_rip = rip;
  od_control.link = OdLink::Memory;
}
void od_test_feed_keys(const std::string& keys) { kit::memory_link_feed(keys); }
std::string od_test_take_output() { return kit::memory_link_take(); }
void od_test_end() { kit::memory_link_end(); }
