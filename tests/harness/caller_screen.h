// The caller's screen: an ANSI terminal of 80 x 25 cells kept by libvterm, an
// emulator that shares nothing with the door kit, so that what a test sees
// is what a caller's terminal would show.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/avatar_terminal.h"

namespace harness {

// One cell as a PC terminal shows it.  Colours are numbered as on the PC
// and in the kit's colour codes: BLACK 0, BLUE 1, GREEN 2, CYAN 3, RED 4,
// MAGENTA 5, BROWN 6, GREY 7, and 8 more for the bright ones.
struct ScreenCell {
  char32_t ch = U' ';     // the character (a blank for an empty cell)
  int fg = 7;             // foreground 0-15, brightness included (bold counts as bright)
  int bg = 0;             // background 0-7 (8-15 only from bright background codes)
  bool bright = false;    // fg >= 8
  bool blink = false;
  bool reverse = false;
  // The character as a CP437 byte ('?' when CP437 has none).
  unsigned char cp437() const;
  // The PC text attribute: foreground | background << 4 | blink << 7, with
  // reverse video already applied.
  int attr() const;
  std::string text() const;  // UTF-8
};

struct CursorPos {
  int row;     // from 1
  int column;  // from 1
};

// The screen as it stood at one moment.
struct ScreenSnapshot {
  int rows = 0, columns = 0;
  std::vector<ScreenCell> cells;  // row by row
  std::string row_text(int row) const;
  ScreenCell cell(int row, int column) const;
  bool contains(std::string_view text) const;
  std::string dump() const;
};

class CallerScreen {
 public:
  CallerScreen(int rows = 25, int columns = 80);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  // Bytes from the door.  CP437 is what a remote caller gets; a local
  // console gets UTF-8.
  void feed_cp437(std::string_view bytes);
  void feed_utf8(std::string_view bytes);
  // An AVATAR terminal from now on: the AVATAR codes of CP437 bytes are
  // carried out (avatar_terminal.h).
  void set_avatar(bool on) { avatar_on_ = on; }
  // What the terminal answers (cursor position reports and the like); the
  // scripted caller sends it back to the door.
  std::string take_answers();

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The text of a row (from 1), in UTF-8, trailing blanks removed.
  std::string row_text(int row) const;
  ScreenCell cell(int row, int column) const;
  CursorPos cursor() const;
  // True when `text` (UTF-8) stands on one row, or, when it holds "\n",
  // across the rows it names.
  bool contains(std::string_view text) const;
  // Rows that scrolled off the top, oldest first (trailing blanks removed).
  const std::vector<std::string>& scrollback() const { return scrollback_; }
  // True when `text` stands on the screen, stood on a cleared one or in a
  // row that scrolled off.
  bool ever_showed(std::string_view text) const;
  // Every row with its number and the cursor, for failure messages.
  std::string dump() const;
  ScreenSnapshot snapshot() const;
  // The screens as they stood right before each erase of the display (the
  // last kMaxCleared), oldest first: text that was shown and cleared at once
  // can still be looked at, colours included.
  static constexpr size_t kMaxCleared = 64;
  const std::vector<ScreenSnapshot>& cleared_screens() const { return cleared_; }
  // The latest screen, cleared or current, on which `text` stood; nullptr
  // when it never stood on one (rows that scrolled off are not searched).
  const ScreenSnapshot* last_screen_with(std::string_view text) const;
  // The earliest such screen.
  const ScreenSnapshot* first_screen_with(std::string_view text) const;
  void reset();

  struct Impl;

 private:
  void write(std::string_view utf8);
  int rows_, columns_;
  std::unique_ptr<Impl> impl_;
  std::vector<std::string> scrollback_;
  std::vector<ScreenSnapshot> cleared_;
  mutable ScreenSnapshot current_;
  std::string answers_;
  bool avatar_on_ = false;
  AvatarTerminal avatar_;
  // ANSI.SYS homes the cursor on "erase display", a VT100 does not; a BBS
  // terminal clears on a form feed where a VT100 moves down a line; and
  // ESC [ s / ESC [ u save and restore the cursor position on a BBS terminal,
  // where libvterm takes ESC [ s for setting the left and right margins
  // (homing the cursor) and ignores ESC [ u: the bytes are watched for all
  // three so that this screen behaves as a BBS terminal.  libvterm also
  // moves the cursor up and down past the scrolling region's edges, where
  // a VT terminal (and the sysop's console) stops at them: the margins set
  // by ESC [ t ; b r are followed for that too.
  int csi_state_ = 0;
  std::string csi_params_;
  bool cursor_saved_ = false;
  CursorPos saved_cursor_{1, 1};
  int top_margin_ = 1, bottom_margin_;  // rows, from 1
  void set_margins(const std::string& params);
  friend struct CallbackAccess;
};

}  // namespace harness
