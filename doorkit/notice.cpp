// The kit's own notices.  On a terminal that places text, a notice is a
// small window in the middle of the screen: the next key takes it away (and
// is then handed on as usual), and so does the next output, which first
// waits until the notice has stood for kNoticeLeastMs.  What the window
// covered comes back from the screen model, cell for cell.  A plain
// terminal gets the notice as lines of their own.
#include <algorithm>
#include <cstdint>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/notice.h"
#include "doorkit/output.h"
#include "doorkit/output_buffer.h"
#include "platform/platform.h"

namespace kit {

namespace {

constexpr int kNoticeLeastMs = 1500;
constexpr int kNoticeTop = 11;
constexpr int kBorderAttr = 0x1B;  // bright cyan on blue
constexpr int kTextAttr = 0x1F;    // bright white on blue

OdWindow* g_window = nullptr;
int64_t g_shown_ms = 0;
bool g_busy = false;  // the notice's own drawing is under way
bool g_hold = false;
std::string g_held;

void take_down(bool wait) {
  if (!g_window || g_busy) return;
  g_busy = true;
  if (wait) {
    int64_t left = g_shown_ms + kNoticeLeastMs - plat::monotonic_ms();
    if (left > 0) plat::sleep_ms(static_cast<int>(std::min<int64_t>(left, kNoticeLeastMs)));
  }
  OdWindow* window = g_window;
  g_window = nullptr;
  od_window_remove(window);
  g_busy = false;
}

}  // namespace

void notice_show(const char* text) {
  if (g_busy || !text) return;
  if (g_hold) {
    g_held = text;
    return;
  }
  take_down(false);
  std::string line = text;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  if (!terminal_graphics()) {
    terminal_send("\r\n\a" + line + "\r\n");
    output_flush();
    return;
  }
  const int inner = std::min<int>(static_cast<int>(line.size()) + 4, OD_SCREEN_COLUMNS - 2);
  line.resize(static_cast<size_t>(inner - 4), ' ');
  const int left = (OD_SCREEN_COLUMNS - inner - 2) / 2 + 1;
  const int right = left + inner + 1;
  g_busy = true;
  g_window = od_window_create(left, kNoticeTop, right, kNoticeTop + 2, nullptr, kBorderAttr, kTextAttr,
                              kTextAttr);
  if (g_window) {
    od_set_cursor(kNoticeTop + 1, left + 3);
    terminal_send(line);
    output_send_unmodelled("\a", 1);
  }
  output_flush();  // it stands from now: the caller sees it at once
  g_shown_ms = plat::monotonic_ms();
  g_busy = false;
}

void notice_show_last(const char* text) {
  g_hold = false;
  g_held.clear();
  notice_show(text);
}

void notice_hold(bool hold) { g_hold = hold; }

void notice_show_held() {
  if (g_held.empty() || g_hold) return;
  std::string text;
  text.swap(g_held);
  notice_show(text.c_str());
}

void notice_take_down_for_key() { take_down(false); }

void notice_take_down_for_output() { take_down(true); }

// The window itself belongs to the kit's list of windows, which a new link
// of the tests empties first.
void notice_reset() {
  g_window = nullptr;
  g_busy = false;
  g_hold = false;
  g_held.clear();
}

}  // namespace kit
