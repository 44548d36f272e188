/*
 * Builds the rows from single edits. A typed character joins word_, which then either wraps or is
 * folded into row_; the two together are the current row until finish_row moves it to ended_rows_.
 * wrap_word and start_row call each other until the carried text fits or the rows run out. Edits
 * queue their screen changes in changes_, which take_changes empties.
 */
#include "messages/line_editor_rows.h"

namespace {

bool ends_word(char key) { return key == ' ' || key == ',' || key == ';'; }

}  // namespace

int LineEditorRows::row_width(int asked) { return asked > 80 || asked < 2 ? 80 : asked; }

LineEditorRows::LineEditorRows(int width, int max_rows) : width_(row_width(width)), max_rows_(max_rows) {
  if (!ended()) start_row("");
}

void LineEditorRows::type(char key) {
  if (ended()) return;
  word_ += key;
  changes_.push_back({.kind = RowChange::Kind::echoed, .text = std::string(1, key)});
  if (!fits())
    wrap_word();
  else if (ends_word(key))
    keep_word();
}

void LineEditorRows::backspace() {
  if (ended()) return;
  if (!word_.empty())
    word_.pop_back();
  else if (!row_.empty())
    row_.pop_back();
  else
    return;
  changes_.push_back({.kind = RowChange::Kind::taken_back});
}

void LineEditorRows::tab() {
  // The number of blanks is fixed before the first one is typed, so a wrap on the way doesn't
  // change it: after 3 characters it is 8 - 3 = 5.
  for (int blanks = 8 - typed() % 8; blanks > 0 && !ended(); --blanks) type(' ');
}

void LineEditorRows::erase_row() {
  for (int count = typed(); count > 0; --count) backspace();
}

void LineEditorRows::end_row() {
  if (ended()) return;
  keep_word();
  finish_row(row_);
  start_row("");
}

void LineEditorRows::save() {
  if (ended()) return;
  keep_word();
  saved_ = true;
}

void LineEditorRows::abandon() { abandoned_ = true; }

std::string LineEditorRows::text() const {
  std::string text;
  for (const std::string& row : ended_rows_) text += row;
  // When the rows are full the last one is already among the ended rows, so there is no open row
  // to add.
  if (!rows_full()) text += row_.empty() && word_.empty() ? "\r\n" : row_ + word_;
  return text;
}

int LineEditorRows::line_count() const {
  return static_cast<int>(ended_rows_.size()) + (rows_full() ? 0 : 1);
}

std::vector<RowChange> LineEditorRows::take_changes() {
  std::vector<RowChange> taken;
  taken.swap(changes_);
  return taken;
}

void LineEditorRows::keep_word() {
  row_ += word_;
  word_.clear();
}

void LineEditorRows::finish_row(const std::string& row) {
  ended_rows_.push_back(row + "\r\n");
  row_.clear();
  word_.clear();
}

// The word leaves the full row and starts the next one.
void LineEditorRows::wrap_word() {
  // Copied because finish_row clears word_. It is empty when a carried word filled the row, and
  // then nothing is reported as moved.
  std::string word = word_;
  if (!word.empty())
    changes_.push_back({.kind = RowChange::Kind::word_moved, .count = static_cast<int>(word.size())});
  finish_row(row_.empty() ? std::string(" ") : row_);
  start_row(word);
}

// A row that its carried word already fills ends at once.
void LineEditorRows::start_row(const std::string& carried) {
  if (rows_full()) return;
  row_ = carried;
  changes_.push_back(
      {.kind = RowChange::Kind::row_started, .row = static_cast<int>(ended_rows_.size()) + 1, .text = carried});
  if (!fits()) wrap_word();
}
