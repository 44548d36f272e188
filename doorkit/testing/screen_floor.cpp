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

// The fewest bytes that set `attr` from some other attribute: the reset to
// grey on black (ESC [ m), bright or blink alone (ESC [ 1 m, ESC [ 5 m), or
// one colour (ESC [ 3 n m).
size_t cheapest_attribute(int attr) {
  if (attr == 7) return 3;
  return (attr & 0x88) ? 4 : 5;
}

struct Place {
  int row, column;
};

// The cheapest way from `at` to a cell: a move, or printing over the cells
// on the way (a byte each).
size_t reach_cost(Place at, int row, int column) {
  const size_t move = move_cost(at.row, at.column, row, column);
  if (at.row != row || at.column >= column) return move;
  return std::min<size_t>(move, static_cast<size_t>(column - at.column));
}

// The cells of `row` from `from` to `end` that `to` wants to look other than
// `shown` gives them, painted in turn from `at`: a byte each and the
// cheapest way to each run of them (printing over the cells between
// included).  `at` ends after the last one painted.
template <typename Shown>
size_t paint_cells(const ScreenModel& to, int row, int from, int end, Place& at, Shown shown) {
  size_t bytes = 0;
  for (int c = from; c < end; ++c) {
    if (looks_same(shown(c), to.cell(row, c))) continue;
    bytes += reach_cost(at, row, c) + 1;
    at = {row, std::min(c + 1, MODEL_COLUMNS - 1)};
  }
  return bytes;
}

// A blank an erase can leave: one without blink (an erase clears to the
// background of the attribute in force).
bool erasable(ModelCell c) { return blank_look(c) && !(c.attr & 0x80); }

// The cheapest of painting the row's changed cells one by one and erasing
// it to its end (ESC [ K, 3 bytes) from one of its cells that wants an
// erasable blank, then painting what the erase left wrong.  `at` ends where
// the cheapest left the cursor.
size_t row_floor(const ScreenModel& from, const ScreenModel& to, int row, Place& at) {
  auto shown = [&](int c) { return from.cell(row, c); };
  Place best_at = at;
  size_t best = paint_cells(to, row, 0, MODEL_COLUMNS, best_at, shown);
  if (best == 0) return 0;
  // An erase pays only for the changed cells it leaves right: none lie
  // beyond the last that wants an erasable blank.
  int last = -1;
  for (int c = 0; c < MODEL_COLUMNS; ++c)
    if (erasable(to.cell(row, c)) && !looks_same(shown(c), to.cell(row, c))) last = c;
  for (int k = 0; k <= last; ++k) {
    const ModelCell want = to.cell(row, k);
    if (!erasable(want)) continue;
    Place p = at;
    size_t bytes = paint_cells(to, row, 0, k, p, shown);
    bytes += reach_cost(p, row, k) + 3;
    p = {row, k};
    const ModelCell erased{' ', static_cast<unsigned char>(want.attr & 0x70)};
    bytes += paint_cells(to, row, k, MODEL_COLUMNS, p, [&](int) { return erased; });
    if (bytes < best) {
      best = bytes;
      best_at = p;
    }
  }
  at = best_at;
  return best;
}

// The screen a clear leaves (ESC [ 2 J, 4 bytes): blank in grey, the
// cursor home.
ScreenModel cleared() { return ScreenModel(); }
constexpr size_t kClearBytes = 4;

size_t rows_floor(const ScreenModel& from, const ScreenModel& to) {
  size_t bytes = 0;
  Place at{from.row(), from.column()};
  for (int r = 0; r < MODEL_ROWS; ++r) bytes += row_floor(from, to, r, at);
  return bytes + move_cost(at.row, at.column, to.row(), to.column());
}

}  // namespace

size_t changed_cells(const ScreenModel& from, const ScreenModel& to) {
  size_t n = 0;
  for (int r = 0; r < MODEL_ROWS; ++r)
    for (int c = 0; c < MODEL_COLUMNS; ++c) n += differs(from, to, r, c) ? 1 : 0;
  return n;
}

size_t cell_move_floor(const ScreenModel& from, const ScreenModel& to) {
  return std::min(rows_floor(from, to), kClearBytes + rows_floor(cleared(), to));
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
  const ScreenModel blank = cleared();
  return std::min(rows_floor(from, to) + attribute_floor(from, to),
                  kClearBytes + rows_floor(blank, to) + attribute_floor(blank, to));
}

}  // namespace kit
