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

char plain_prompt(const char* line1, const char* line2, const char* keys) {
  od_save_screen(screen_save_area);
  show_text(line1);
  show_text(line2);
  char key = any_key_set(keys) ? (char)od_get_key(true) : od_get_answer(keys);
  od_restore_screen(screen_save_area);
  return key;
}

}  // namespace

void new_page() {
  od_clr_scr();
  if (od_control.user_rip) {
    show_screen("QEL_KEYS");
    od_printf("``\n\r\n\r");
  }
}

char prompt_key(const char* line1, const char* line2, const char* keys, int low) {
  if (od_ansi_or_rip()) return window_prompt(line1, line2, keys, low);
  return plain_prompt(line1, line2, keys);
}

char press_any_key() {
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
