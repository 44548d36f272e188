// Output to the caller: formatting, colour codes and the terminal control
// operations.  Every byte goes through terminal_send, so the screen model
// always holds what the caller sees.
#include "doorkit/output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "doorkit/colour_codes.h"
#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/notice.h"
#include "doorkit/output_buffer.h"
#include "doorkit/screen_model.h"
#include "doorkit/status.h"

namespace kit {

namespace {

bool g_attribute_known = false;
// A second interpreter that removes escape sequences from display text for
// plain terminals; it keeps its own state so a sequence split between two
// calls is still removed.
ScreenModel g_plain_filter;

}  // namespace

TerminalKind terminal_kind() {
  if (od_ansi_or_rip()) return TerminalKind::Ansi;
  if (od_control.user_avatar) return TerminalKind::Avatar;
  return TerminalKind::Plain;
}

// The sysop's console when its output is a file or a pipe (a job under
// cron, a report piped on): od_init found no terminal there, so the kind is
// plain.  It gets lines: no carriage returns, no form feeds, no other
// control bytes, each line ended by "\n" alone.
bool batch_lines() {
  return od_control.link == OdLink::Local && terminal_kind() == TerminalKind::Plain;
}

std::string as_lines(const char* bytes, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 || c == '\n' || c == '\t') out += static_cast<char>(c);
  }
  return out;
}

void terminal_send(const char* bytes, size_t length) {
  if (length == 0) return;
  notice_take_down_for_output();
  output_send(bytes, length);
  if (!batch_lines()) statusline_after_output();
}

bool attribute_sent() { return g_attribute_known; }

namespace {

std::string sgr_from_reset(int to) {
  std::string s = "\x1b[0";
  int fg = to & 7, bg = (to >> 4) & 7;
  if (to & 0x08) s += ";1";
  if (to & 0x80) s += ";5";
  if (fg != 7) s += ";3" + std::to_string(ansi_colour_index(fg));
  if (bg != 0) s += ";4" + std::to_string(ansi_colour_index(bg));
  return s + "m";
}

// Only the changes; empty when intensity or blink would have to go off (SGR
// can turn them off only with a reset on the terminals callers use).
std::string sgr_changes(int from, int to) {
  if (((from & 0x08) && !(to & 0x08)) || ((from & 0x80) && !(to & 0x80))) return "";
  std::string p;
  auto add = [&p](const std::string& part) { p += (p.empty() ? "" : ";") + part; };
  int fg = to & 7, bg = (to >> 4) & 7;
  if ((to & 0x08) && !(from & 0x08)) add("1");
  if ((to & 0x80) && !(from & 0x80)) add("5");
  if (fg != (from & 7)) add("3" + std::to_string(ansi_colour_index(fg)));
  if (bg != ((from >> 4) & 7)) add("4" + std::to_string(ansi_colour_index(bg)));
  return "\x1b[" + p + "m";
}

}  // namespace

// The shorter of a full SGR from reset and the changes alone.
std::string ansi_attribute_bytes(int from, bool from_known, int to) {
  std::string full = sgr_from_reset(to);
  if (!from_known) return full;
  std::string changes = sgr_changes(from, to);
  if (changes.empty() || changes.size() > full.size()) return full;
  return changes;
}

void output_text(const char* text, size_t length, char delimiter) {
  size_t run = 0, i = 0;
  while (i < length) {
    const char* open = delimiter ? static_cast<const char*>(std::memchr(text + i, delimiter, length - i)) : nullptr;
    if (!open) break;
    i = static_cast<size_t>(open - text);
    const char* close = static_cast<const char*>(std::memchr(text + i + 1, delimiter, length - i - 1));
    if (!close) break;  // no partner: the rest is plain text
    terminal_send(text + run, i - run);
    size_t code_start = i + 1;
    size_t code_end = static_cast<size_t>(close - text);
    od_set_attrib(colour_code_attribute(std::string_view(text + code_start, code_end - code_start)));
    i = code_end + 1;
    run = i;
  }
  terminal_send(text + run, length - run);
}

// The length of the colour sequence (ESC [ digits and ';' m) at `p`, with
// its parameters, or 0 when none stands there whole.
size_t colour_sequence_at(const char* p, size_t left, int* params, int* count) {
  if (left < 3 || p[0] != '\x1b' || p[1] != '[') return 0;
  *count = 0;
  int value = 0;
  bool digits = false;
  for (size_t i = 2; i < left; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 9999);
      digits = true;
    } else if (c == ';' || c == 'm') {
      if (*count < 16) params[(*count)++] = value;
      if (c == 'm') {
        if (!digits && *count == 1) *count = 0;
        return i + 1;
      }
      value = 0;
    } else {
      return 0;
    }
  }
  return 0;
}

// Display text for an ANSI terminal, less the colour sequences that would
// set the attribute already in force: art drawn with a full colour sequence
// before every run costs those bytes for nothing on a slow line.
void send_without_idle_colours(const char* bytes, size_t length) {
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] != '\x1b') continue;
    int params[16], count = 0;
    size_t n = colour_sequence_at(bytes + i, length - i, params, &count);
    if (n == 0) continue;
    // What stands before the sequence goes first, so that the model's
    // attribute is the terminal's when the sequence is judged.
    terminal_send(bytes + run, i - run);
    bool idle = g_attribute_known && sgr_result(screen_model().attrib(), params, count) == screen_model().attrib();
    if (!idle) terminal_send(bytes + i, n);
    run = i + n;
    i += n - 1;
  }
  terminal_send(bytes + run, length - run);
}

void display_bytes(const char* bytes, size_t length) {
  if (terminal_kind() == TerminalKind::Ansi) {
    send_without_idle_colours(bytes, length);
    return;
  }
  if (terminal_kind() != TerminalKind::Plain) {
    terminal_send(bytes, length);
    return;
  }
  std::string plain;
  g_plain_filter.feed(bytes, length, false, &plain);
  terminal_send(plain);
}

void output_reset() {
  output_buffer_reset();
  screen_model().reset();
  g_plain_filter.reset();
  g_attribute_known = false;
}

}  // namespace kit

using kit::TerminalKind;

namespace {

void vprintf_delimited(char delimiter, const char* format, va_list args) {
  if (!format) return;
  char small[2048];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n < 0) { va_end(copy); return; }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(copy);
    kit::output_text(small, static_cast<size_t>(n), delimiter);
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  kit::output_text(big.data(), static_cast<size_t>(n), delimiter);
}

}  // namespace

void od_vprintf(const char* format, va_list args) { vprintf_delimited('`', format, args); }

void od_printf_delimited(char delimiter, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf_delimited(delimiter, format, args);
  va_end(args);
}

void od_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  od_vprintf(format, args);
  va_end(args);
}

void od_disp_str(const char* text) {
  if (text) kit::output_text(text, std::strlen(text), '`');
}

void od_putch(char c) { kit::terminal_send(&c, 1); }

void od_repeat(char c, int count) {
  if (count <= 0) return;
  unsigned char u = static_cast<unsigned char>(c);
  if (kit::terminal_kind() == TerminalKind::Avatar && u >= 32 && count >= 3) {
    while (count > 0) {
      int n = std::min(count, 255);
      char seq[3] = {0x19, c, static_cast<char>(n)};
      kit::terminal_send(seq, 3);
      count -= n;
    }
    return;
  }
  kit::terminal_send(std::string(static_cast<size_t>(count), c));
}

// `remote` is accepted for the callers' sake; the link layer decides who sees
// the bytes (the caller and, in local mode, the console).
void od_disp_emu(const char* text, bool remote) {
  if (text) kit::display_bytes(text, std::strlen(text));
}

// A caller who does not accept screen clearing gets a fresh line instead.
// The clear leaves grey on black, the cursor at the top left (on a plain
// terminal: at column 1 of a new line, or a page where the client clears).
void od_clr_scr() {
  if (!(od_control.user_attribute & OD_ATTRIB_CLEAR_SCREEN)) {
    kit::terminal_send("\r\n", 2);
    return;
  }
  switch (kit::terminal_kind()) {
    case TerminalKind::Plain:
      // CR LF first, so that a client taking the form feed for a line feed
      // still starts the new screen at column 1.  Lines for a file or a pipe
      // get no form feed, only the end of a line already begun.
      if (!kit::batch_lines()) kit::terminal_send("\r\n\f", 3);
      else if (kit::screen_model().column() != 0) kit::terminal_send("\r\n", 2);
      break;
    case TerminalKind::Ansi:
      od_set_attrib(7);
      kit::terminal_send("\x1b[2J\x1b[H", 7);
      break;
    case TerminalKind::Avatar:
      kit::terminal_send("\f", 1);  // leaves attribute 3 (the model knows)
      od_set_attrib(7);
      break;
  }
}

void od_clr_line() {
  switch (kit::terminal_kind()) {
    case TerminalKind::Plain: break;
    case TerminalKind::Ansi: kit::terminal_send("\x1b[K", 3); break;
    case TerminalKind::Avatar: kit::terminal_send("\x16\x07", 2); break;
  }
}

void od_set_cursor(int row, int column) {
  row = std::clamp(row, 1, OD_SCREEN_ROWS);
  column = std::clamp(column, 1, OD_SCREEN_COLUMNS);
  kit::ScreenModel& model = kit::screen_model();
  if (kit::terminal_kind() == TerminalKind::Plain) return;
  if (model.row() == row - 1 && model.column() == column - 1 && !model.wrap_pending()) return;
  if (kit::terminal_kind() == TerminalKind::Avatar) {
    char seq[4] = {0x16, 0x08, static_cast<char>(row), static_cast<char>(column)};
    kit::terminal_send(seq, 4);
    return;
  }
  char seq[16];
  int n;
  if (row == 1 && column == 1) n = std::snprintf(seq, sizeof seq, "\x1b[H");
  else if (column == 1) n = std::snprintf(seq, sizeof seq, "\x1b[%dH", row);
  else n = std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, column);
  kit::terminal_send(seq, static_cast<size_t>(n));
}

void od_set_attrib(int attribute) {
  attribute &= 0xFF;
  kit::ScreenModel& model = kit::screen_model();
  TerminalKind kind = kit::terminal_kind();
  if (kind == TerminalKind::Plain) return;
  if (kit::g_attribute_known && model.attrib() == attribute) return;
  if (kind == TerminalKind::Ansi) {
    kit::terminal_send(kit::ansi_attribute_bytes(model.attrib(), kit::g_attribute_known, attribute));
  } else {
    std::string seq = {0x16, 0x01, static_cast<char>(attribute & 0x7F)};
    if (attribute & 0x80) seq += "\x16\x02";
    kit::terminal_send(seq);
  }
  kit::g_attribute_known = true;
}

OdCell od_screen_cell(int row, int column) {
  kit::ModelCell c = kit::screen_model().cell(row - 1, column - 1);
  return OdCell{c.ch, c.attr};
}
int od_cursor_row() { return kit::screen_model().row() + 1; }
int od_cursor_column() { return kit::screen_model().column() + 1; }
int od_current_attrib() { return kit::screen_model().attrib(); }
