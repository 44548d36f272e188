// Keys from the caller: the decoder over the link, and the kit's input
// routines.
//
// Enter is CR (the link folds CR LF and CR NUL into one CR); a LF key counts
// as Enter too.  Backspace is 8 or 127; both erase in od_input_str, so 127 is
// never a typed character there, whatever the range.  od_input_str echoes the
// characters it takes and "\b \b" for an erase, and nothing for Enter: the
// callers start their next text with their own line break.
#include "doorkit/input.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>

#include "doorkit/door_kit.h"
#include "doorkit/keys.h"
#include "doorkit/kit_internal.h"
#include "doorkit/notice.h"
#include "doorkit/output.h"
#include "doorkit/status.h"
#include "platform/platform.h"

namespace kit {

namespace {

constexpr int ENTER = 13;
constexpr int CLEAR_POLL_LIMIT = 65536;  // bytes drained by one od_clear_keybuffer

KeyDecoder g_decoder;
std::deque<int> g_again;  // bytes to decode again (after an ESC that began nothing)

// A wait for a key first sends what waits for the caller: the caller
// answers what is on the screen.  A look that does not wait sends nothing,
// so that a door looking for keys between its lines still sends them in
// one go.
int next_byte(int timeout_ms) {
  if (!g_again.empty()) {
    int b = g_again.front();
    g_again.pop_front();
    return b;
  }
  if (timeout_ms != 0) output_flush();
  return link_receive(timeout_ms);
}

// How long the next byte may take: the caller's timeout, cut short while a
// status line has minutes to draw again (`short_wait` then says so).
int byte_wait_ms(int timeout_ms, int64_t start, bool* short_wait) {
  *short_wait = false;
  if (g_decoder.in_sequence()) return ESCAPE_WAIT_MS;
  // What is left of the caller's timeout (a byte the kit kept for itself
  // may have taken some of it); -1 waits for ever.
  int left = timeout_ms;
  if (timeout_ms >= 0) left = static_cast<int>(std::max<int64_t>(0, start + timeout_ms - plat::monotonic_ms()));
  int status_ms = statusline_wait_ms();
  if (status_ms < 0) return left;
  if (left >= 0 && left <= status_ms) return left;
  *short_wait = true;
  return status_ms;
}

// A key for the program: the sysop's status-line keys are the kit's own, and
// a key takes a notice away.
bool hand_on(int key) {
  if (statusline_key(key)) return false;
  notice_take_down_for_key();
  return true;
}

// The next key, or 0 when none came within `timeout_ms` (< 0: wait for one).
int read_key(int timeout_ms) {
  const int64_t start = timeout_ms > 0 ? plat::monotonic_ms() : 0;
  for (;;) {
    bool short_wait = false;
    const int wait_ms = byte_wait_ms(timeout_ms, start, &short_wait);
    if (wait_ms != 0) notice_show_held();
    notice_hold(wait_ms == 0);
    int b = next_byte(wait_ms);
    notice_hold(false);
    if (b < 0 && short_wait) {
      statusline_after_output();  // a minute went by
      continue;
    }
    if (b < 0) {
      if (!g_decoder.in_sequence()) return 0;
      bool lone_escape = g_decoder.after_escape();
      g_decoder.reset();
      if (lone_escape && hand_on(27)) return 27;
      if (timeout_ms >= 0) return 0;  // a cut-off sequence: dropped
      continue;
    }
    int key = 0;
    switch (g_decoder.feed(static_cast<unsigned char>(b), &key)) {
      case KeyParse::Key:
        if (hand_on(key)) return key;
        break;
      case KeyParse::KeyAgain:
        g_again.push_front(b);
        if (hand_on(key)) return key;
        break;
      case KeyParse::DropAgain:
        g_again.push_front(b);
        break;
      case KeyParse::Drop:
      case KeyParse::Incomplete:
        break;
    }
  }
}

bool is_enter(int key) { return key == ENTER || key == '\n'; }

}  // namespace

void input_reset() {
  g_decoder.reset();
  g_again.clear();
}

}  // namespace kit

int od_get_key(bool wait) { return kit::read_key(wait ? -1 : 0); }

int od_get_key_within(int ms) { return kit::read_key(std::max(0, ms)); }

void od_clear_keybuffer() {
  kit::input_reset();
  kit::notice_hold(true);
  for (int i = 0; i < kit::CLEAR_POLL_LIMIT; ++i)
    if (kit::link_receive(0) < 0) break;
  kit::notice_hold(false);
}

// Enter matches a "\r" or "\n" in the set and comes back as written there
// ("\r" when the set has both).  An empty set has no answer: 0 at once.
char od_get_answer(const char* keys) {
  if (!keys || !*keys) return 0;
  const bool has_cr = std::strchr(keys, '\r') != nullptr;
  const bool has_lf = std::strchr(keys, '\n') != nullptr;
  for (;;) {
    int key = od_get_key(true);
    if (kit::is_enter(key)) {
      if (has_cr) return '\r';
      if (has_lf) return '\n';
      continue;
    }
    if (key <= 0 || key > 255) continue;
    for (const char* p = keys; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == key || std::toupper(c) == std::toupper(key)) return *p;
    }
  }
}

void od_input_str(char* buffer, int max_length, unsigned char lowest, unsigned char highest) {
  if (!buffer) return;
  if (max_length < 0) max_length = 0;
  int length = 0;
  buffer[0] = '\0';
  for (;;) {
    int key = od_get_key(true);
    if (kit::is_enter(key)) return;
    if (key == 8 || key == 127) {
      if (length > 0) {
        buffer[--length] = '\0';
        kit::terminal_send("\b \b", 3);
      }
      continue;
    }
    if (key <= 0 || key > 255 || key < lowest || key > highest) continue;
    if (length >= max_length) continue;
    buffer[length++] = static_cast<char>(key);
    buffer[length] = '\0';
    od_putch(static_cast<char>(key));
  }
}
