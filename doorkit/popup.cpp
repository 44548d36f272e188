// The pop-up menu.  Items are separated by "|"; a "^" marks the next
// character as the item's hot key (shown highlighted, the "^" itself never
// shown).  Up and Down (also 8 and 2 of a numeric pad, when no item uses them
// as its hot key) move the bar, Home and End jump, Enter takes the barred
// item, a hot key takes its item at once (any case), Escape gives 0.  The
// area under the menu comes back afterwards.  The menu is placed at
// (left, top) and moved in when it would leave the screen; items beyond the
// screen's height are not offered.  `level` (nesting of menus) plays no part.
//
// A plain terminal gets the title and a list, one item a line, each led by
// its hot key (or its number when it has none), and the choice is one key:
// the hot key or the number; Escape gives 0.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/output.h"
#include "doorkit/windows.h"

namespace {

constexpr int BORDER_ATTR = 0x09;     // bright blue
constexpr int TITLE_ATTR = 0x0B;      // bright cyan
constexpr int ITEM_ATTR = 0x03;       // cyan
constexpr int HOT_ATTR = 0x0F;        // bright white
constexpr int BAR_ATTR = 0x30;        // black on cyan
constexpr int BAR_HOT_ATTR = 0x3F;    // bright white on cyan
constexpr int ESCAPE = 27;

struct MenuItem {
  std::string text;   // as shown
  int hot = -1;       // index of the hot key in text, or -1
  char key = 0;       // the hot key, upper case
};

std::vector<MenuItem> parse_items(const char* items) {
  std::vector<MenuItem> result;
  MenuItem item;
  bool mark = false;
  for (const char* p = items; ; ++p) {
    if (*p == '|' || *p == '\0') {
      result.push_back(item);
      item = MenuItem{};
      mark = false;
      if (*p == '\0') break;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '^' && !mark) { mark = true; continue; }
    if (c < 32) c = ' ';
    if (mark && item.hot < 0) {
      item.hot = static_cast<int>(item.text.size());
      item.key = static_cast<char>(std::toupper(c));
    }
    mark = false;
    item.text += static_cast<char>(c);
  }
  return result;
}

int item_for_key(const std::vector<MenuItem>& items, int key) {
  if (key <= 0 || key > 255) return -1;
  char upper = static_cast<char>(std::toupper(key));
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].hot >= 0 && items[i].key == upper) return static_cast<int>(i);
  return -1;
}

void draw_item(const MenuItem& item, int row, int column, int width, bool barred) {
  od_set_cursor(row, column);
  for (int i = 0; i < width; ++i) {
    bool hot = i == item.hot;
    od_set_attrib(barred ? (hot ? BAR_HOT_ATTR : BAR_ATTR) : (hot ? HOT_ATTR : ITEM_ATTR));
    char c = i < static_cast<int>(item.text.size()) ? item.text[static_cast<size_t>(i)] : ' ';
    od_putch(c);
  }
}

// Draws the items and follows the keys; the item number from 1, or 0.
int choose_item(const std::vector<MenuItem>& menu, int top, int left, int width) {
  const int count = static_cast<int>(menu.size());
  int bar = 0;
  for (int i = 0; i < count; ++i) draw_item(menu[static_cast<size_t>(i)], top + 1 + i, left + 1, width, i == bar);
  od_set_cursor(top + 1 + bar, left + 1);
  for (;;) {
    int key = od_get_key(true);
    int hot = item_for_key(menu, key);
    if (hot >= 0) return hot + 1;
    if (key == ESCAPE) return 0;
    if (key == '\r' || key == '\n') return bar + 1;
    int moved = bar;
    if (key == OD_KEY_UP || key == '8') moved = (bar + count - 1) % count;
    else if (key == OD_KEY_DOWN || key == '2') moved = (bar + 1) % count;
    else if (key == OD_KEY_HOME || key == OD_KEY_PGUP) moved = 0;
    else if (key == OD_KEY_END || key == OD_KEY_PGDN) moved = count - 1;
    if (moved == bar) continue;
    draw_item(menu[static_cast<size_t>(bar)], top + 1 + bar, left + 1, width, false);
    bar = moved;
    draw_item(menu[static_cast<size_t>(bar)], top + 1 + bar, left + 1, width, true);
    od_set_cursor(top + 1 + bar, left + 1);
  }
}

int plain_menu(const char* title, const std::vector<MenuItem>& items) {
  od_printf("\r\n%s\r\n", title ? title : "");
  for (size_t i = 0; i < items.size(); ++i) {
    char lead = items[i].hot >= 0 ? items[i].key : static_cast<char>(i < 9 ? '1' + i : ' ');
    kit::terminal_send(std::string("  ") + lead + ") " + items[i].text + "\r\n");
  }
  for (;;) {
    int key = od_get_key(true);
    if (key == ESCAPE) return 0;
    int chosen = item_for_key(items, key);
    if (chosen < 0 && key >= '1' && key <= '9' && key - '1' < static_cast<int>(items.size()))
      chosen = key - '1';
    if (chosen >= 0) return chosen + 1;
  }
}

}  // namespace

int od_popup_menu(const char* title, const char* items, int left, int top, int level) {
  if (!items || !*items) return 0;
  std::vector<MenuItem> menu = parse_items(items);
  if (!kit::terminal_graphics()) return plain_menu(title, menu);

  const int max_items = OD_SCREEN_ROWS - 2;
  if (static_cast<int>(menu.size()) > max_items) menu.resize(static_cast<size_t>(max_items));
  int width = title ? static_cast<int>(std::string(title).size()) + 2 : 0;
  for (const MenuItem& m : menu) width = std::max(width, static_cast<int>(m.text.size()));
  width = std::clamp(width, 1, OD_SCREEN_COLUMNS - 2);
  const int count = static_cast<int>(menu.size());
  left = std::clamp(left, 1, OD_SCREEN_COLUMNS - width - 1);
  top = std::clamp(top, 1, OD_SCREEN_ROWS - count - 1);
  const int right = left + width + 1, bottom = top + count + 1;

  OdWindow* window = od_window_create(left, top, right, bottom, title, BORDER_ATTR, TITLE_ATTR, ITEM_ATTR);
  if (!window) return 0;
  int chosen = 0;
  try {
    chosen = choose_item(menu, top, left, width);
  } catch (...) {
    kit::window_discard(window);  // the program is ending (od_exit)
    throw;
  }
  od_window_remove(window);
  return chosen;
}
