// The line editor for callers without ANSI: rows typed one after another with
// word wrap, saved with Ctrl-Z, Ctrl-K or Escape, abandoned with Ctrl-C.
//
// Backspace takes back one character whether the terminal sends 8 or 127
// (most send 127); the Delete key (ESC [ 3 ~) erases the whole row.  A row
// that the word wrap ends gets a CR LF like one ended by Enter, so a reader
// sees the rows as they were typed and no terminal breaks a word.
//
// message_text is used as `max_lines` rows of `width` bytes while editing (row
// r at byte r * width) and joined into one text at the end.  A row never
// holds more than width - 3 bytes (at most width - 5 characters and a CR LF),
// so every row keeps a NUL inside its own slot.
#include <algorithm>
#include <cstring>

#include "doorkit/door_kit.h"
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

bool ends_word(int key) { return key == ' ' || key == ',' || key == ';'; }

// The keys come from the caller, or from a pending run that Tab (blanks) or
// Delete (backspaces) started.  DEL is Backspace from here on.
struct KeySource {
  int repeat_key = 0;
  int repeat_left = 0;
  int next() {
    if (repeat_left > 0) {
      --repeat_left;
      return repeat_key;
    }
    int key = od_get_key(true);
    return key == KEY_DEL ? KEY_BACKSPACE : key;
  }
  void start_run(int key, int count) {
    repeat_key = key;
    repeat_left = count;
  }
};

void show_row(int number, const char* row, int length) {
  od_printf("\r\n");
  od_printf("%2u: ", static_cast<unsigned>(number));
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(row[i]) >= 32) od_printf("%c", row[i]);
}

}  // namespace

void erase_chars(int count) {
  for (int i = 0; i < count; ++i) od_printf("%c", 8);
  for (int i = 0; i < count; ++i) od_printf("%c", ' ');
}

int line_editor(int width, int max_lines) {
  std::memset(message_text, 0, sizeof message_text);
  if (width > 80 || width < 2) width = 80;
  const int rows = std::min(max_lines, static_cast<int>(sizeof message_text / width));
  if (rows < 1) return 0;

  auto row_at = [width](int r) { return message_text + r * width; };
  int row = 0;
  int row_length = 0;
  bool row_shown = false;
  bool editing = true;
  KeySource keys;
  char word[80];

  while (editing && row < rows) {
    char* line = row_at(row);
    if (!row_shown) {
      show_row(row + 1, line, row_length);
      row_shown = true;
    }
    int word_length = 0;
    int ended_by = 0;
    while (row_length + word_length + 5 < width) {
      int key = keys.next();
      if (key == KEY_CTRL_Z || key == KEY_CTRL_K || key == KEY_ESCAPE) {
        editing = false;
        break;
      }
      if (key == KEY_CTRL_C) return 0;
      if (key == KEY_ENTER) {
        ended_by = KEY_ENTER;
        break;
      }
      if (key == KEY_TAB) {
        keys.start_run(' ', 8 - (row_length + word_length) % 8);
        continue;
      }
      if (key == OD_KEY_DELETE) {
        keys.start_run(KEY_BACKSPACE, row_length + word_length);
        continue;
      }
      if (key == KEY_BACKSPACE) {
        if (word_length > 0) {
          --word_length;
        } else if (row_length > 0) {
          --row_length;
        } else {
          continue;
        }
        erase_chars(1);
        od_printf("%c", 8);
        continue;
      }
      if (key < 32 || key > 255) continue;
      od_printf("%c", key);
      word[word_length++] = static_cast<char>(key);
      if (ends_word(key)) break;
    }

    std::memset(line + row_length, 0, width - row_length);
    if (row_length + word_length + 5 < width) {
      std::memcpy(line + row_length, word, word_length);
      row_length += word_length;
    } else {
      erase_chars(word_length);
      if (row_length == 0) line[row_length++] = ' ';
      std::memcpy(line + row_length, "\r\n", 2);
      ++row;
      row_shown = false;
      row_length = 0;
      if (row < rows) {
        std::memcpy(row_at(row), word, word_length);
        row_length = word_length;
      }
      continue;
    }
    if (ended_by == KEY_ENTER) {
      std::memcpy(line + row_length, "\r\n", 2);
      ++row;
      row_shown = false;
      row_length = 0;
    }
  }

  if (row < rows && row_at(row)[0] == '\0') std::memcpy(row_at(row), "\r\n", 2);
  int count = 0;
  while (count < rows && row_at(count)[0] != '\0') ++count;
  size_t length = std::strlen(row_at(0));
  for (int r = 1; r < count; ++r) {
    size_t part = std::strlen(row_at(r));
    std::memmove(message_text + length, row_at(r), part);
    length += part;
  }
  std::memset(message_text + length, 0, sizeof message_text - length);
  return count < 1 ? 1 : count;
}
