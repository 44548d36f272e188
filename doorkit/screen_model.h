// The kit's picture of the caller's screen: 80 x 25 cells of character and
// attribute, the cursor and the current attribute.  Every byte the kit sends
// is fed through here first, so windows, pop-ups and whole-screen restores can
// redraw what the caller really sees.
//
// The interpreter follows the terminals BBS callers use:
//   - printable bytes (CP437, control glyphs included) write a cell and move
//     right; a write in column 80 leaves the cursor there with a pending wrap,
//     which the next printable byte carries out (CR, LF and cursor moves
//     cancel it);
//   - BEL is ignored, BS moves left, TAB to the next multiple of 8, LF moves
//     down and scrolls at the bottom, CR to column 1, FF clears and homes
//     (with AVATAR on it also sets attribute 3, as AVATAR defines ^L);
//   - ESC [ ... final: H f A B C D J K m s u are carried out, everything else
//     (private modes, unknown finals, intermediates) is read and ignored;
//     ESC 7 / ESC 8 save and restore the cursor; any other ESC x is ignored;
//   - with AVATAR on: ^V^A attr, ^V^B blink, ^V^C..^V^F moves, ^V^G clear to
//     end of line, ^V^H row column, ^V^L attr lines columns (clear an area
//     from the cursor), ^V^M attr char lines columns (fill one), ^Y char
//     count; the other ^V commands (scrolls, insert mode, the ^V^Y pattern)
//     are read with their parameter bytes and ignored.
// Parameters are numbers clamped to 9999 and at most 8 of them; a sequence
// with more is dropped.  Every position is clamped to the grid, so no byte
// stream can write outside it.  Erasing fills with the current attribute.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

constexpr int MODEL_ROWS = 25;
constexpr int MODEL_COLUMNS = 80;
constexpr int MODEL_MAX_PARAMS = 8;
constexpr int MODEL_MAX_PARAM_VALUE = 9999;

// The attribute after a colour sequence (ESC [ params m) applied to `attr`.
int sgr_result(int attr, const int* params, int count);

struct ModelCell {
  unsigned char ch = ' ';
  unsigned char attr = 7;
};

class ScreenModel {
 public:
  ScreenModel() { reset(); }
  void reset();
  // Interprets `bytes` as the caller's terminal would.  AVATAR codes count
  // only with `avatar`.  When `plain` is given, the bytes a terminal without
  // escape sequences should get (text and the simple controls) are appended.
  void feed(const char* bytes, size_t length, bool avatar, std::string* plain = nullptr);
  void feed(const std::string& bytes, bool avatar) { feed(bytes.data(), bytes.size(), avatar); }

  // Rows and columns from 0 here.
  ModelCell cell(int row, int column) const;
  // The same for a place known to be on the screen (no check).
  const ModelCell& at(int row, int column) const { return cells_[row][column]; }
  void set_cell(int row, int column, ModelCell c);
  int row() const { return row_; }
  int column() const { return column_; }
  int attrib() const { return attr_; }
  bool wrap_pending() const { return wrap_pending_; }
  // Puts the cursor and attribute back without sending anything (a restore
  // that has just repainted them on the terminal).
  void set_cursor(int row, int column);
  void set_attrib(int attr) { attr_ = attr & 0xFF; }
  bool in_sequence() const { return state_ != State::Ground; }
  // The last row (from 0) that a line feed scrolls at: the kit keeps the
  // rows below it for the local status line, and the console scrolls only
  // the rows down to it.  A line feed below it moves down to the last row
  // and never scrolls.  A cursor move down (ESC [ B, ^V^D) from above it
  // stops on it, as a terminal's does in its scrolling region.  reset()
  // makes it the last row again.
  void set_scroll_bottom(int row);
  int scroll_bottom() const { return bottom_; }
  // Counts what the bytes did beyond the cells, the cursor and the
  // attribute, which no repainting of the cells can do again: a scroll, a
  // bell, a saved or restored cursor, a sequence or command it ignores.
  unsigned long effects() const { return effects_; }
  // Counts the clears of the whole screen (FF, ESC [ 2 J).
  unsigned long clears() const { return clears_; }

 private:
  enum class State {
    Ground, Escape, EscapeIntermediate, Csi, CsiIgnore,
    AvatarCommand, AvatarParams, RepeatChar, RepeatCount,
    PatternLength, PatternBytes, PatternCount,
  };

  void ground(unsigned char b, bool avatar, std::string* plain);
  void escape(unsigned char b);
  void csi(unsigned char b);
  void csi_final(unsigned char b);
  void sgr();
  void avatar_command(unsigned char b);
  void avatar_done();
  bool control(unsigned char b);  // true when b is a control run in any state
  void put(unsigned char ch);
  void line_feed();
  void cursor_down(int n);
  void scroll_up();
  void erase(int row, int from, int to);  // columns from..to inclusive
  void fill_area(unsigned char ch, int lines, int columns);  // from the cursor
  int param(int index, int fallback) const;

  ModelCell cells_[MODEL_ROWS][MODEL_COLUMNS];
  int row_ = 0, column_ = 0;
  int attr_ = 7;
  bool wrap_pending_ = false;
  int saved_row_ = 0, saved_column_ = 0;
  int bottom_ = MODEL_ROWS - 1;
  unsigned long effects_ = 0;
  unsigned long clears_ = 0;

  State state_ = State::Ground;
  int params_[MODEL_MAX_PARAMS] = {};
  int param_count_ = 0;
  bool param_started_ = false;
  bool csi_private_ = false;
  unsigned char avatar_cmd_ = 0;
  unsigned char avatar_params_[5] = {};
  int avatar_need_ = 0, avatar_have_ = 0;
  unsigned char repeat_char_ = 0;
  int pattern_left_ = 0;
};

// The kit's one model of the caller's screen.
ScreenModel& screen_model();

// CGA colour order (blue = 1) and ANSI order (red = 1) are each other's
// mirror in the low three bits.
int ansi_colour_index(int cga_colour);

}  // namespace kit
