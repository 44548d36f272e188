// The sysop's status line.  It belongs to the local console of a door run
// (-L) and is never sent to a remote caller or written by a batch job.
//
// On a console of fewer than 25 rows there is no line (the game needs them
// all).  While it is on, the kit keeps row 25 for it: the console scrolls only rows
// 1 to 24 (a scrolling region the screen model follows), and after every
// output that covered or cleared row 25 the kit draws the line again, so no
// game screen writes over it.  It shows the caller's name, the node, the
// minutes left and the help text the game gave (od_control.statusline_help);
// F1 shows the caller's information in its place (F1 again goes back), F10
// turns it off (F10 again turns it on).  The minutes are drawn again while
// a key is awaited.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/output.h"
#include "doorkit/output_buffer.h"
#include "doorkit/screen_model.h"
#include "doorkit/status.h"
#include "platform/platform.h"

namespace {

constexpr int kRow = OD_SCREEN_ROWS;  // the line's row, from 1
constexpr int kAttr = 0x70;           // black on grey
constexpr int kMinuteMs = 60000;

int g_status_mode = STATUS_NORMAL;
bool g_begun = false;     // a local door run that has a line
bool g_kept = false;      // the console keeps row 25 for the line now
bool g_info = false;      // F1: the caller's information
bool g_off = false;       // F10
bool g_drawing = false;   // the line's own output is under way
bool g_room = true;       // the console has a row 25 (its size when the call began)
int64_t g_start_ms = 0;

int minutes_gone() { return static_cast<int>((plat::monotonic_ms() - g_start_ms) / kMinuteMs); }

int minutes_left() { return std::max(0, od_control.user_timelimit - minutes_gone()); }

std::string terminal_name() {
  if (od_control.user_rip) return "RIP";
  if (od_control.user_ansi) return "ANSI";
  if (od_control.user_avatar) return "AVATAR";
  return "ASCII";
}

// `left` with `right` at the end of the row; `left` is cut to make room.
std::string fitted(std::string left, const std::string& right) {
  const size_t width = OD_SCREEN_COLUMNS;
  std::string end = right.substr(0, width);
  const size_t room = width - end.size();
  if (left.size() > room) left.resize(room);
  return left + std::string(room - left.size(), ' ') + end;
}

std::string normal_text() {
  std::string left = " " + std::string(od_control.user_name);
  left += "   Node " + std::to_string(od_control.node);
  left += "   " + std::to_string(minutes_left()) + " min left";
  return fitted(left, od_control.statusline_help + " ");
}

std::string info_text() {
  std::string left = " " + std::string(od_control.user_name);
  if (od_control.user_handle[0] && std::string(od_control.user_handle) != od_control.user_name)
    left += " (" + std::string(od_control.user_handle) + ")";
  left += "   " + terminal_name();
  left += "   Time limit " + std::to_string(od_control.user_timelimit) + " min, " +
          std::to_string(minutes_gone()) + " used";
  if (od_control.system_name[0]) left += "   " + std::string(od_control.system_name);
  return fitted(left, "F1 back ");
}

// What row 25 shows, or "" when the line is not shown.
std::string line_text() {
  if (!od_control.statusline_enabled || g_status_mode == STATUS_NONE || g_off) return "";
  if (g_status_mode == STATUS_HELP) return fitted(" " + od_control.statusline_help, "");
  return g_info ? info_text() : normal_text();
}

// A console of fewer rows than the door's screen has no row 25 to keep: the
// game's screen needs every row it has.
bool console_has_room() {
  const int rows = kit::link_console_rows();
  return rows == 0 || rows >= kRow;
}

bool wanted() {
  return g_begun && g_room && kit::terminal_kind() == kit::TerminalKind::Ansi && !line_text().empty();
}

// Printable bytes only: a name typed at the console must not drive it.
std::string shown(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return out;
}

bool row_shows(const std::string& text) {
  const kit::ScreenModel& model = kit::screen_model();
  for (int c = 0; c < OD_SCREEN_COLUMNS; ++c) {
    kit::ModelCell cell = model.cell(kRow - 1, c);
    if (cell.ch != static_cast<unsigned char>(text[static_cast<size_t>(c)]) || cell.attr != kAttr) return false;
  }
  return true;
}

// Writes row 25 and puts the cursor and the colour back where the game had
// them.  Row 25 lies below the scrolling region: a write there never scrolls.
void paint_row(const std::string& text, int attr) {
  kit::ScreenModel& model = kit::screen_model();
  const int row = model.row() + 1, column = model.column() + 1, before = model.attrib();
  od_set_cursor(kRow, 1);
  od_set_attrib(attr);
  kit::terminal_send(text);
  od_set_cursor(row, column);
  od_set_attrib(before);
}

// The console's scrolling region: rows 1 to 24 while the line is kept, the
// whole screen otherwise.  Setting it homes the console's cursor, which is
// then put back where the model has it.
void keep_row(bool keep) {
  kit::ScreenModel& model = kit::screen_model();
  model.set_scroll_bottom(keep ? kRow - 2 : kRow - 1);
  char seq[32];
  int n = keep ? std::snprintf(seq, sizeof seq, "\x1b[1;%dr", kRow - 1) : std::snprintf(seq, sizeof seq, "\x1b[r");
  n += std::snprintf(seq + n, sizeof seq - static_cast<size_t>(n), "\x1b[%d;%dH", model.row() + 1,
                     model.column() + 1);
  kit::output_send_unmodelled(seq, static_cast<size_t>(n));
  g_kept = keep;
}

void update() {
  if (g_drawing) return;
  g_drawing = true;
  if (wanted()) {
    std::string text = shown(line_text());
    if (!g_kept) keep_row(true);
    if (!row_shows(text)) paint_row(text, kAttr);
  } else if (g_kept) {
    keep_row(false);
    paint_row(std::string(OD_SCREEN_COLUMNS, ' '), 7);
  }
  g_drawing = false;
}

}  // namespace

void od_set_statusline(int mode) {
  g_status_mode = mode;
  if (mode == STATUS_NONE) od_control.statusline_enabled = false;
  kit::statusline_after_output();
}

namespace kit {

int statusline_mode() { return g_status_mode; }

std::string statusline_text() {
  if (!od_control.statusline_enabled || g_status_mode == STATUS_NONE) return "";
  if (g_status_mode == STATUS_HELP) return od_control.statusline_help;
  std::string text = od_control.user_name;
  text += "  Node " + std::to_string(od_control.node);
  text += od_control.user_ansi ? "  ANSI" : "  ASCII";
  return text;
}

void statusline_begin() {
  bool door_console = od_control.link == OdLink::Local && !od_control.force_local;
  if (!door_console) return;
  g_begun = true;
  g_room = console_has_room();
  g_start_ms = plat::monotonic_ms();
  update();
}

void statusline_end() {
  if (!g_begun) return;
  g_begun = false;
  update();
}

void statusline_after_output() {
  if (g_begun) update();
}

bool statusline_key(int key) {
  if (!g_begun || (key != OD_KEY_F1 && key != OD_KEY_F10)) return false;
  if (key == OD_KEY_F1) {
    g_info = !g_info;
    g_off = false;
  } else {
    g_off = !g_off;
  }
  update();
  return true;
}

int statusline_wait_ms() {
  if (!g_kept) return -1;
  int64_t into = (plat::monotonic_ms() - g_start_ms) % kMinuteMs;
  return static_cast<int>(kMinuteMs - into) + 10;
}

void statusline_reset() {
  g_begun = g_kept = g_info = g_off = g_drawing = false;
  g_room = true;
}

}  // namespace kit
