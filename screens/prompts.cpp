// Prompt windows and key waits.  The terminal flags are read at every call,
// never kept, since the kit may learn the caller's terminal late.
#include "screens/prompts.h"

#include <cstring>
#include <strings.h>

#include "core/shared_file.h"
#include "core/text.h"
#include "screens/screen_files.h"

unsigned char screen_save_area[OD_SCREEN_BUFFER_SIZE];

namespace {

bool any_key_set(const char* keys) { return strcasecmp(keys, "ANY") == 0; }

// The texts are shown as they are: a caller's handle inside them may hold a
// percent sign, so they never serve as a format.
void show_text(const char* text) { od_disp_str(text); }

char window_prompt(const char* line1, const char* line2, const char* keys, int low) {
  int top = low ? 20 : 10;
  int bottom = low ? 23 : 13;
  OdWindow* window = od_window_create(5, top, 75, bottom, "Make your choice", 9, 11, 0);
  od_set_attrib(3);
  od_set_cursor(top + 1, 7);
  show_text(line1);
  od_set_attrib(3);
  od_set_cursor(top + 2, 7);
  show_text(line2);

  char key;
  if (any_key_set(keys)) {
    key = wait_key();
  } else {
    do key = wait_key();
    while (key == 0 || strchr(keys, key) == nullptr);
  }
  if (window) od_window_remove(window);
  return key;
}

// A plain terminal scrolls: the question starts a line of its own, each of
// its lines stands on its own line, the answer is echoed after it and the
// next text starts on a new line.
void start_line() {
  if (od_cursor_column() != 1) od_printf("\r\n");
}

void echo_answer(char key, bool any) {
  unsigned char c = static_cast<unsigned char>(key);
  if (!any && c > 32 && c < 127) {
    int column = od_cursor_column();
    if (column > 1 && od_screen_cell(od_cursor_row(), column - 1).ch != ' ') od_putch(' ');
    od_putch(key);
  }
  od_printf("\r\n");
}

char plain_prompt(const char* line1, const char* line2, const char* keys) {
  od_save_screen(screen_save_area);
  start_line();
  show_text(line1);
  if (line2 && *line2) {
    od_printf("\r\n");
    show_text(line2);
  }
  bool any = any_key_set(keys);
  char key = any ? (char)od_get_key(true) : od_get_answer(keys);
  echo_answer(key, any);
  od_restore_screen(screen_save_area);
  return key;
}

}  // namespace

void new_page(const OdTerminal& terminal) {
  od_clr_scr();
  if (terminal.rip) {
    show_screen(terminal, "QEL_KEYS");
    od_printf("``\n\r\n\r");
  }
}

void new_page() { new_page(od_terminal()); }

char prompt_key(const char* line1, const char* line2, const char* keys, int low) {
  if (od_ansi_or_rip()) return window_prompt(line1, line2, keys, low);
  return plain_prompt(line1, line2, keys);
}

// The line needs 54 columns: a cursor further right (after a screen file
// that ends inside its last line) starts a new line rather than wrap it.
char press_any_key() {
  constexpr int kWidth = 25 + 29;
  if (od_cursor_column() > OD_SCREEN_COLUMNS - kWidth + 1) od_printf("\r\n");
  od_repeat(' ', 25);
  od_printf("`bright blue`< `bright cyan`Press any key to continue`bright blue` >");
  return (char)od_get_key(true);
}

char wait_key() {
  int key = od_get_key(false);
  if (key == 0) {
    // After the first look, wait in the kit: it keeps the time limit and the
    // inactivity timeout running, where a loop of looks would spin unchecked.
    pause_ms(50);
    key = od_get_key(true);
  }
  if (key > 255) return 0;  // an arrow or function key answers no set
  return upper(static_cast<char>(key));
}
