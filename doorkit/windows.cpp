// Boxes, windows and whole-screen saves, all painted from the screen model.
// They need cursor positioning: on a plain terminal boxes and windows are
// refused, and a screen restore redraws nothing.
//
// od_save_screen's buffer (OD_SCREEN_BUFFER_SIZE bytes):
//   offset  size  meaning
//   0       4000  the cells, row by row, character then attribute
//   4000    1     cursor row (1..25)
//   4001    1     cursor column (1..80)
//   4002    1     attribute
//   4003    2     'Z' 'S', the mark of a saved screen
//   4005    11    zero
#include "doorkit/windows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/notice.h"
#include "doorkit/output.h"
#include "doorkit/screen_diff.h"

namespace kit {

namespace {

constexpr int CELLS_BYTES = OD_SCREEN_ROWS * OD_SCREEN_COLUMNS * 2;
static_assert(CELLS_BYTES + 5 <= OD_SCREEN_BUFFER_SIZE);

// A cell character that a terminal would take as a command is shown as a
// blank instead.
char paintable(unsigned char ch) { return static_cast<char>(paintable_char(ch, od_control.user_avatar)); }

bool same(ModelCell a, ModelCell b) { return a.ch == b.ch && a.attr == b.attr; }

}  // namespace

bool area_fits(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= OD_SCREEN_COLUMNS && bottom <= OD_SCREEN_ROWS &&
         left <= right && top <= bottom;
}

SavedArea save_area(int left, int top, int right, int bottom) {
  notice_take_down_for_output();  // a notice is never saved as part of the screen
  const ScreenModel& model = screen_model();
  SavedArea a;
  a.left = left; a.top = top; a.right = right; a.bottom = bottom;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) a.cells.push_back(model.cell(r - 1, c - 1));
  a.cursor_row = model.row() + 1;
  a.cursor_column = model.column() + 1;
  a.attribute = model.attrib();
  return a;
}

void paint_cells(int row, int column, const ModelCell* cells, int count) {
  const ScreenModel& model = screen_model();
  int first = -1, last = -1;
  for (int i = 0; i < count; ++i) {
    ModelCell want{static_cast<unsigned char>(paintable(cells[i].ch)), cells[i].attr};
    if (!same(model.cell(row - 1, column - 1 + i), want)) {
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) return;
  od_set_cursor(row, column + first);
  for (int i = first; i <= last; ++i) {
    od_set_attrib(cells[i].attr);
    od_putch(paintable(cells[i].ch));
  }
}

void restore_area(const SavedArea& a) {
  int width = a.right - a.left + 1;
  for (int r = a.top; r <= a.bottom; ++r)
    paint_cells(r, a.left, &a.cells[static_cast<size_t>((r - a.top) * width)], width);
  od_set_cursor(a.cursor_row, a.cursor_column);
  od_set_attrib(a.attribute);
}

bool draw_box(int left, int top, int right, int bottom) {
  if (!terminal_graphics()) return false;
  if (!area_fits(left, top, right, bottom) || right - left < 1 || bottom - top < 1) return false;
  const unsigned char* b = od_control.box_chars;  // TL, top, TR, left, BL, BR, bottom, right
  od_set_cursor(top, left);
  od_putch(static_cast<char>(b[0]));
  od_repeat(static_cast<char>(b[1]), right - left - 1);
  od_putch(static_cast<char>(b[2]));
  for (int r = top + 1; r < bottom; ++r) {
    od_set_cursor(r, left);
    od_putch(static_cast<char>(b[3]));
    od_set_cursor(r, right);
    od_putch(static_cast<char>(b[7]));
  }
  od_set_cursor(bottom, left);
  od_putch(static_cast<char>(b[4]));
  od_repeat(static_cast<char>(b[6]), right - left - 1);
  od_putch(static_cast<char>(b[5]));
  return true;
}

}  // namespace kit

struct OdWindow {
  kit::SavedArea under;
};

namespace {

// Every window not yet removed.  A caller unwound by od_exit on the memory
// link never removes its window; the next od_test_begin frees it.
std::vector<OdWindow*> live_windows;

void forget_window(OdWindow* window) {
  live_windows.erase(std::remove(live_windows.begin(), live_windows.end(), window), live_windows.end());
  delete window;
}

}  // namespace

void kit::window_discard(OdWindow* window) { forget_window(window); }

void kit::discard_all_windows() {
  for (OdWindow* window : live_windows) delete window;
  live_windows.clear();
}

bool od_draw_box(int left, int top, int right, int bottom) {
  return kit::draw_box(left, top, right, bottom);
}

// The title sits centred in the top border between two blanks, cut to fit.
// Afterwards the cursor is inside at the top left, in the inside colour.
OdWindow* od_window_create(int left, int top, int right, int bottom, const char* title,
                           int board_attr, int title_attr, int inside_attr) {
  if (!kit::terminal_graphics()) return nullptr;
  if (!kit::area_fits(left, top, right, bottom) || right - left < 1 || bottom - top < 1)
    return nullptr;
  auto* window = new OdWindow{kit::save_area(left, top, right, bottom)};
  live_windows.push_back(window);
  od_set_attrib(board_attr);
  kit::draw_box(left, top, right, bottom);
  int inner = right - left - 1;
  if (title && *title && inner > 0) {
    std::string text = std::string(" ") + title + " ";
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    if (static_cast<int>(text.size()) > inner) text.resize(static_cast<size_t>(inner));
    od_set_cursor(top, left + 1 + (inner - static_cast<int>(text.size())) / 2);
    od_set_attrib(title_attr);
    kit::terminal_send(text);
  }
  od_set_attrib(inside_attr);
  for (int r = top + 1; r < bottom; ++r) {
    od_set_cursor(r, left + 1);
    od_repeat(' ', inner);
  }
  od_set_cursor(top + 1, left + 1);
  return window;
}

bool od_window_remove(OdWindow* window) {
  if (!window) return false;
  bool shown = kit::terminal_graphics();
  if (shown) kit::restore_area(window->under);
  forget_window(window);
  return shown;
}

bool od_save_screen(void* buffer) {
  if (!buffer) return false;
  kit::notice_take_down_for_output();
  auto* out = static_cast<unsigned char*>(buffer);
  std::memset(out, 0, OD_SCREEN_BUFFER_SIZE);
  const kit::ScreenModel& model = kit::screen_model();
  for (int r = 0; r < OD_SCREEN_ROWS; ++r)
    for (int c = 0; c < OD_SCREEN_COLUMNS; ++c) {
      kit::ModelCell cell = model.cell(r, c);
      out[(r * OD_SCREEN_COLUMNS + c) * 2] = cell.ch;
      out[(r * OD_SCREEN_COLUMNS + c) * 2 + 1] = cell.attr;
    }
  out[kit::CELLS_BYTES] = static_cast<unsigned char>(model.row() + 1);
  out[kit::CELLS_BYTES + 1] = static_cast<unsigned char>(model.column() + 1);
  out[kit::CELLS_BYTES + 2] = static_cast<unsigned char>(model.attrib());
  out[kit::CELLS_BYTES + 3] = 'Z';
  out[kit::CELLS_BYTES + 4] = 'S';
  return true;
}

// A plain terminal cannot be redrawn: false, and nothing is sent.  A buffer
// without the mark of a saved screen is refused as well.
bool od_restore_screen(void* buffer) {
  if (!buffer) return false;
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (in[kit::CELLS_BYTES + 3] != 'Z' || in[kit::CELLS_BYTES + 4] != 'S') return false;
  if (!kit::terminal_graphics()) return false;
  kit::SavedArea all;
  all.left = 1; all.top = 1; all.right = OD_SCREEN_COLUMNS; all.bottom = OD_SCREEN_ROWS;
  all.cells.resize(OD_SCREEN_ROWS * OD_SCREEN_COLUMNS);
  for (size_t i = 0; i < all.cells.size(); ++i) all.cells[i] = {in[i * 2], in[i * 2 + 1]};
  all.cursor_row = std::clamp<int>(in[kit::CELLS_BYTES], 1, OD_SCREEN_ROWS);
  all.cursor_column = std::clamp<int>(in[kit::CELLS_BYTES + 1], 1, OD_SCREEN_COLUMNS);
  all.attribute = in[kit::CELLS_BYTES + 2];
  kit::restore_area(all);
  return true;
}
