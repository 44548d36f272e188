// The line editor for callers without ANSI: rows typed one after another with
// word wrap, saved with Ctrl-Z, Ctrl-K or Escape, abandoned with Ctrl-C.  The
// rows and their wrap are LineEditorRows; this is the key loop around them.
//
// Backspace takes back one character whether the terminal sends 8 or 127
// (most send 127); the Delete key (ESC [ 3 ~) erases the whole row.  A row
// that the word wrap ends gets a CR LF like one ended by Enter, so a reader
// sees the rows as they were typed and no terminal breaks a word.
#include <algorithm>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "messages/line_editor_rows.h"
#include "messages/messages.h"

namespace {

constexpr int KEY_CTRL_C = 3;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_CTRL_K = 11;
constexpr int KEY_ENTER = 13;
constexpr int KEY_CTRL_Z = 26;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_DEL = 127;  // what most terminals send for Backspace

void apply_key(LineEditorRows& rows, int key) {
  if (key == KEY_CTRL_Z || key == KEY_CTRL_K || key == KEY_ESCAPE)
    rows.save();
  else if (key == KEY_CTRL_C)
    rows.abandon();
  else if (key == KEY_ENTER)
    rows.end_row();
  else if (key == KEY_TAB)
    rows.tab();
  else if (key == OD_KEY_DELETE)
    rows.erase_row();
  else if (key == KEY_BACKSPACE || key == KEY_DEL)
    rows.backspace();
  else if (key >= 32 && key <= 255)
    rows.type(static_cast<char>(key));
}

void show_row(int number, const std::string& row) {
  od_printf("\r\n");
  od_printf("%2u: ", static_cast<unsigned>(number));
  for (char c : row)
    if (static_cast<unsigned char>(c) >= 32) od_printf("%c", c);
}

void show(const std::vector<RowChange>& changes) {
  for (const RowChange& change : changes) {
    switch (change.kind) {
      case RowChange::Kind::row_started:
        show_row(change.row, change.text);
        break;
      case RowChange::Kind::echoed:
        od_printf("%c", change.text[0]);
        break;
      case RowChange::Kind::taken_back:
        erase_chars(1);
        od_printf("%c", 8);
        break;
      case RowChange::Kind::word_moved:
        erase_chars(change.count);
        break;
    }
  }
}

}  // namespace

void erase_chars(int count) {
  for (int i = 0; i < count; ++i) od_printf("%c", 8);
  for (int i = 0; i < count; ++i) od_printf("%c", ' ');
}

int line_editor(int width, int max_lines) {
  std::memset(message_text, 0, sizeof message_text);
  const int row_width = LineEditorRows::row_width(width);
  const int max_rows = std::min(max_lines, static_cast<int>(sizeof message_text / row_width));
  if (max_rows < 1) return 0;

  LineEditorRows rows(row_width, max_rows);
  show(rows.take_changes());
  while (!rows.ended()) {
    apply_key(rows, od_get_key(true));
    show(rows.take_changes());
  }
  if (rows.abandoned()) return 0;
  rows.text().copy(message_text, sizeof message_text - 1);
  return rows.line_count();
}
