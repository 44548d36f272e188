/*
 * The floor is the sum of two independent counts, one for printing and cursor moves, the other for
 * attributes. The first walks the screen in row order and carries the cursor from one changed cell
 * to the next; the second collects the distinct attributes needed, whatever their order on the
 * screen.
 */
#include "doorkit/testing/screen_floor.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "doorkit/screen_diff.h"

namespace kit {

namespace {

size_t digits(int n) { return std::to_string(n).size(); }

// ESC [ n X, with n left out when it is 1.
size_t relative(int n) { return n == 1 ? 3 : 3 + digits(n); }

// Arguments count from 0 but the sequence counts from 1, and a column of 1 is left out: row 4,
// column 0 is ESC [ 5 H, 4 bytes.
size_t absolute(int row, int column) {
  if (row == 0 && column == 0) return 3;
  if (column == 0) return 3 + digits(row + 1);
  return 4 + digits(row + 1) + digits(column + 1);
}

// The cheapest move from (r0, c0) to (r, c), rows and columns from 0.
size_t move_cost(int r0, int c0, int r, int c) {
  if (r0 == r && c0 == c) return 0;
  size_t best = absolute(r, c);
  size_t vertical = r == r0 ? 0 : relative(std::abs(r - r0));
  size_t horizontal = c == c0 ? 0 : c == 0 ? 1 : relative(std::abs(c - c0));
  // Backspaces cost one byte a column: going from column 40 to 38 takes 2 bytes, against 4 for ESC
  // [ 2 D.
  if (c < c0) horizontal = std::min<size_t>(horizontal, static_cast<size_t>(c0 - c));
  if (c > 0 && c != c0) horizontal = std::min<size_t>(horizontal, 1 + relative(c));
  return std::min(best, vertical + horizontal);
}

bool differs(const ScreenModel& a, const ScreenModel& b, int r, int c) {
  return !looks_same(a.cell(r, c), b.cell(r, c));
}

// The cell is compared with a space that keeps only the high four bits of its attribute, so the
// foreground is not carried over.
bool blank_look(ModelCell c) { return looks_same(c, ModelCell{' ', static_cast<unsigned char>(c.attr & 0xF0)}); }

// The fewest bytes that set `attr` from some other attribute: bright or
// blink alone (ESC [ 1 m, ESC [ 5 m), or one colour (ESC [ 3 n m).
size_t cheapest_attribute(int attr) { return (attr & 0x88) ? 4 : 5; }

}  // namespace

size_t changed_cells(const ScreenModel& from, const ScreenModel& to) {
  size_t n = 0;
  for (int r = 0; r < MODEL_ROWS; ++r)
    for (int c = 0; c < MODEL_COLUMNS; ++c) n += differs(from, to, r, c) ? 1 : 0;
  return n;
}

size_t cell_move_floor(const ScreenModel& from, const ScreenModel& to) {
  size_t bytes = 0;
  int row = from.row(), column = from.column();
  for (int r = 0; r < MODEL_ROWS; ++r) {
    for (int c = 0; c < MODEL_COLUMNS; ++c) {
      if (!differs(from, to, r, c)) continue;
      size_t move = move_cost(row, column, r, c);
      // Printing over the gap is possible only forwards on the same row. From column 10 to 12 it
      // costs 2 bytes, where ESC [ 2 C costs 4.
      if (row == r && column < c) move = std::min<size_t>(move, static_cast<size_t>(c - column));
      bytes += move + 1;
      row = r;
      // After the last column the cursor is held at column 79 and does not wrap, so the next row
      // has to be paid for as a move.
      column = std::min(c + 1, MODEL_COLUMNS - 1);
    }
  }
  return bytes + move_cost(row, column, to.row(), to.column());
}

size_t attribute_floor(const ScreenModel& from, const ScreenModel& to) {
  bool wanted[256] = {};
  for (int r = 0; r < MODEL_ROWS; ++r)
    for (int c = 0; c < MODEL_COLUMNS; ++c)
      if (differs(from, to, r, c) && !blank_look(to.cell(r, c))) wanted[to.cell(r, c).attr] = true;
  // The final attribute counts even when no cell has changed.
  wanted[to.attrib()] = true;
  size_t bytes = 0;
  bool left = false;
  for (int a = 0; a < 256; ++a) {
    if (!wanted[a] || a == from.attrib()) continue;
    bytes += cheapest_attribute(a);
    left = true;
  }
  // The loop skips the starting attribute as free, but once another has been set, coming back
  // costs bytes. Starting and ending at 7 with one visible cell in 12 gives 4 + 5 = 9.
  if (left && to.attrib() == from.attrib()) bytes += cheapest_attribute(to.attrib());
  return bytes;
}

size_t screen_change_floor(const ScreenModel& from, const ScreenModel& to) {
  return cell_move_floor(from, to) + attribute_floor(from, to);
}

}  // namespace kit
