// The rows of the line editor, without a terminal: the text being typed, the
// word wrap at a row's end and the row and message limits.  The key loop in
// line_editor.cpp turns the caller's keys into these edits and draws the
// changes each one reports.
//
// A row holds the characters typed on it.  The word being typed is the end of
// the row since the last blank, comma or semicolon (the separator stays with
// its word).  When a character brings the row to width - 5 characters, the
// word moves to the next row, which starts with it, and the row ends there
// (a row left empty by the move becomes one blank).  A word that fills a row
// on its own ends that row as well, so a row never holds more than width - 5
// characters.  Enter ends a row where it stands.  Backspace takes back a
// character of the row, never one of the row above.
//
// Every row but the last ends with CR LF in the text; a row that is still
// empty when the text is saved is an empty line.  Editing ends when the text
// is saved, abandoned, or when the last row allowed has ended.
#pragma once

#include <string>
#include <vector>

// One thing the screen shows after an edit.
struct RowChange {
  enum class Kind {
    row_started,  // row `row` (from 1) begins, holding `text` already
    echoed,       // `text` (one character) was added at the cursor
    taken_back,   // the character before the cursor was taken back
    word_moved,   // the last `count` characters left the row for the next one
  };
  Kind kind;
  int row = 0;
  int count = 0;
  std::string text = {};

  bool operator==(const RowChange&) const = default;
};

class LineEditorRows {
 public:
  // A width outside 2..80 counts as 80.
  static int row_width(int asked);

  // At most `max_rows` rows of row_width(width) bytes each (a row's
  // characters and its CR LF).  Reports the first row as started.
  LineEditorRows(int width, int max_rows);

  // Each edit does nothing once editing has ended.
  void type(char key);  // any character the text may hold
  void backspace();
  void tab();           // blanks up to the next multiple of 8, typed one by one
  void erase_row();     // Backspace for every character of the row
  void end_row();       // Enter
  void save();
  void abandon();

  bool ended() const { return saved_ || abandoned_ || rows_full(); }
  bool abandoned() const { return abandoned_; }

  // The rows joined, and how many there are (at least 1).
  std::string text() const;
  int line_count() const;

  // What changed on the screen since the last call, in order.
  std::vector<RowChange> take_changes();

 private:
  bool rows_full() const { return static_cast<int>(ended_rows_.size()) >= max_rows_; }
  int typed() const { return static_cast<int>(row_.size() + word_.size()); }
  bool fits() const { return typed() + 5 < width_; }
  void keep_word();
  void finish_row(const std::string& row);
  void wrap_word();
  void start_row(const std::string& carried);

  int width_;
  int max_rows_;
  std::vector<std::string> ended_rows_;  // each with its CR LF
  std::string row_;                      // the row's characters before the word
  std::string word_;
  bool saved_ = false;
  bool abandoned_ = false;
  std::vector<RowChange> changes_;
};
