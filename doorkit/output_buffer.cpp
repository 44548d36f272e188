// The output buffer (rules in the header).  The screen the caller's terminal
// shows is kept beside the model: after each flush it is the model again,
// whichever bytes went.
#include "doorkit/output_buffer.h"

#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/output.h"
#include "doorkit/screen_diff.h"
#include "doorkit/screen_model.h"
#include "platform/platform.h"

namespace kit {

namespace {

struct Buffer {
  std::string drawn;         // since the last flush, as drawn
  bool effects = false;      // they did something the cells cannot show again
  bool new_page = false;     // they cleared the screen
  ScreenModel shown;         // what the caller's terminal shows
  bool shown_attribute_known = false;
  OutputCounts counts;
};
Buffer g_buffer;

// The changes may be rendered for this terminal: it places the cursor, and
// it reads the model's bytes as the renderer writes them.
bool renderable() {
  if (od_control.user_rip) return false;  // RIP's commands are text lines
  TerminalKind kind = terminal_kind();
  if (kind == TerminalKind::Plain) return false;
  return kind == TerminalKind::Avatar || !od_control.user_avatar;
}

}  // namespace

void output_send(const char* bytes, size_t length) {
  if (length == 0) return;
  ScreenModel& model = screen_model();
  const unsigned long effects = model.effects(), clears = model.clears();
  model.feed(bytes, length, od_control.user_avatar);
  if (model.effects() != effects) g_buffer.effects = true;
  if (model.clears() != clears) g_buffer.new_page = true;
  // Lines for a file or a pipe wait as the lines they become.
  const bool lines = batch_lines();
  if (lines) g_buffer.drawn += as_lines(bytes, length);
  else g_buffer.drawn.append(bytes, length);
  g_buffer.counts.drawn += length;
  // A sysop's console shows a batch job's lines as they come.  Into a file
  // or a pipe (cron's mail) they go when the buffer fills, the job starts a
  // program or waits, and at its end: a hub's night of thousands of lines
  // would otherwise cost a write() each.
  if (g_buffer.drawn.size() >= OUTPUT_BUFFER_BYTES ||
      (od_control.force_local && !lines && std::memchr(bytes, '\n', length) != nullptr))
    output_flush();
}

void output_send_unmodelled(const char* bytes, size_t length) {
  if (length == 0) return;
  g_buffer.drawn.append(bytes, length);
  g_buffer.effects = true;
  g_buffer.counts.drawn += length;
  if (g_buffer.drawn.size() >= OUTPUT_BUFFER_BYTES) output_flush();
}

void output_flush() {
  Buffer& b = g_buffer;
  if (b.drawn.empty()) return;
  const ScreenModel& model = screen_model();
  std::string out;
  bool known = attribute_sent();
  bool rendered = false;
  out.swap(b.drawn);
  if (!b.effects && renderable()) {
    ScreenDiff diff =
        screen_diff(b.shown, b.shown_attribute_known, model, terminal_kind() == TerminalKind::Avatar, b.new_page);
    if (!diff.exact && !model.in_sequence() && !model.wrap_pending()) ++b.counts.render_faults;
    if (diff.exact && diff.bytes.size() < out.size()) {
      out = diff.bytes;
      known = diff.attribute_known;
      rendered = true;
      ++b.counts.rendered;
    }
  }
  // The state is whole before the link is called: a lost caller ends the
  // program from inside link_send.  After a rendering the terminal's screen
  // takes the bytes sent; after the drawn bytes it is the model (the two may
  // differ only in cells that look alike, which the drawn bytes treat alike).
  if (rendered) b.shown.feed(out.data(), out.size(), od_control.user_avatar);
  else b.shown = model;
  b.shown_attribute_known = known;
  b.effects = false;
  b.new_page = false;
  if (out.empty()) return;
  b.counts.sent += out.size();
  ++b.counts.writes;
  link_send(out);
}

void output_buffer_reset() {
  g_buffer.drawn.clear();
  g_buffer.effects = false;
  g_buffer.new_page = false;
  g_buffer.shown.reset();
  g_buffer.shown_attribute_known = false;
}

OutputCounts output_counts() { return g_buffer.counts; }

void output_counts_reset() { g_buffer.counts = OutputCounts{}; }

// The link layer's own warnings go out at once, after what waits, and the
// screen model and the terminal's screen both take them in.
void terminal_notice(const char* text) {
  output_flush();
  const size_t length = std::strlen(text);
  screen_model().feed(text, length, od_control.user_avatar);
  g_buffer.shown.feed(text, length, od_control.user_avatar);
  g_buffer.counts.drawn += length;
  g_buffer.counts.sent += length;
  ++g_buffer.counts.writes;
  link_send(text, length);
}

}  // namespace kit

void od_sleep(int ms) {
  kit::output_flush();
  if (ms > 0) plat::sleep_ms(ms);
}
