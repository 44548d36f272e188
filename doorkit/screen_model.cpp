// The screen model and its ANSI / AVATAR interpreter (rules in the header).
#include "doorkit/screen_model.h"

#include <cstring>

#include <algorithm>

namespace kit {

namespace {

// Parameter bytes that follow each AVATAR ^V command; -1 marks the commands
// the interpreter does not know (they end at once).
int avatar_param_count(unsigned char cmd) {
  // Counts above 0 send avatar_command to AvatarParams, where feed stores the bytes without a
  // bounds check. The largest count here, 5, is exactly the size of avatar_params_, so a longer
  // command needs a larger array.
  switch (cmd) {
    case 1: return 1;               // attribute
    case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 14: return 0;
    case 8: return 2;               // row, column
    case 10: case 11: return 5;     // scroll area: lines, corners
    case 12: return 3;              // clear area: attr, lines, columns
    case 13: return 4;              // fill area: attr, char, lines, columns
    default: return -1;
  }
}

}  // namespace

// Swapping bits 0 and 2 is its own inverse, so one table serves both directions: sgr_result passes
// ANSI numbers and gets CGA ones back (1 gives 4, 4 gives 1). The mask drops the bright bit, which
// callers must carry over themselves.
int ansi_colour_index(int cga_colour) {
  static const int table[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return table[cga_colour & 7];
}

ScreenModel& screen_model() {
  static ScreenModel model;
  return model;
}

// effects_ and clears_ are left running, so a count taken before a reset can still be compared
// with one taken after it. The AVATAR parameter, repeat and pattern fields need no reset, because
// the state machine sets each before reading it.
void ScreenModel::reset() {
  for (auto& line : cells_)
    for (auto& c : line) c = ModelCell{};
  row_ = column_ = 0;
  attr_ = 7;
  wrap_pending_ = false;
  saved_row_ = saved_column_ = 0;
  bottom_ = MODEL_ROWS - 1;
  state_ = State::Ground;
  param_count_ = 0;
  param_started_ = false;
  csi_private_ = false;
}

ModelCell ScreenModel::cell(int row, int column) const {
  if (row < 0 || row >= MODEL_ROWS || column < 0 || column >= MODEL_COLUMNS) return ModelCell{};
  return cells_[row][column];
}

void ScreenModel::set_cell(int row, int column, ModelCell c) {
  if (row < 0 || row >= MODEL_ROWS || column < 0 || column >= MODEL_COLUMNS) return;
  cells_[row][column] = c;
}

// Dropping the pending wrap matters as much as the clamp: otherwise the next character would go to
// the following line instead of the new position.
void ScreenModel::set_cursor(int row, int column) {
  row_ = std::clamp(row, 0, MODEL_ROWS - 1);
  column_ = std::clamp(column, 0, MODEL_COLUMNS - 1);
  wrap_pending_ = false;
}

// The state lives in members, so a sequence may be split between calls at any byte and resumes
// with the next call.
void ScreenModel::feed(const char* bytes, size_t length, bool avatar, std::string* plain) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
      case State::Ground:
        // Printable text is most of what is sent: straight into the cells.
        if (b >= 32 && b != 0x7F) {
          put(b);
          if (plain) plain->push_back(static_cast<char>(b));
        } else {
          ground(b, avatar, plain);
        }
        break;
      case State::Escape:
      case State::EscapeIntermediate:
        // Controls are tried first because they act even in the middle of a sequence. The AVATAR
        // states below skip this test: their parameters are raw bytes, and a row of 13 must not be
        // taken for a CR.
        if (!control(b)) escape(b);
        break;
      case State::Csi:
      case State::CsiIgnore:
        if (!control(b)) csi(b);
        break;
      case State::AvatarCommand:
        avatar_command(b);
        break;
      case State::AvatarParams:
        avatar_params_[avatar_have_++] = b;
        if (avatar_have_ >= avatar_need_) avatar_done();
        break;
      case State::RepeatChar:
        repeat_char_ = b;
        state_ = State::RepeatCount;
        break;
      case State::RepeatCount:
        // Going through put gives the run the usual wrapping and scrolling. A count of 0 writes
        // nothing.
        for (int n = 0; n < b; ++n) put(repeat_char_);
        if (plain) plain->append(b, static_cast<char>(repeat_char_));
        state_ = State::Ground;
        break;
      case State::PatternLength:
        pattern_left_ = b;
        // PatternBytes consumes a byte before it checks the count, so a zero length has to go
        // straight to PatternCount or the count byte would be lost.
        state_ = pattern_left_ > 0 ? State::PatternBytes : State::PatternCount;
        break;
      case State::PatternBytes:
        if (--pattern_left_ <= 0) state_ = State::PatternCount;
        break;
      case State::PatternCount:
        state_ = State::Ground;
        break;
    }
  }
}

// Controls inside an escape sequence: ESC starts a new one, CAN and SUB
// cancel it, the others act as they do in text (as on a VT terminal).
bool ScreenModel::control(unsigned char b) {
  if (b >= 0x20) return false;
  if (b == 0x1B) {
    state_ = State::Escape;
  } else if (b == 0x18 || b == 0x1A) {
    state_ = State::Ground;
  } else {
    // ground runs as if in plain text, then the saved state returns so the sequence goes on: ESC [
    // 3 LF 1 m feeds a line and still sets colour 31. Passing avatar as false means an FF here
    // leaves the attribute alone. Controls not listed are swallowed.
    State keep = state_;
    state_ = State::Ground;
    if (b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13) ground(b, false, nullptr);
    state_ = keep;
  }
  return true;
}

// Cases that break reach the last line and are copied to plain; those that return are kept out of
// it, apart from BEL, which is copied by hand. Without AVATAR, ^V and ^Y are ordinary glyphs.
void ScreenModel::ground(unsigned char b, bool avatar, std::string* plain) {
  switch (b) {
    case 0: case 7: case 0x7F:
      if (b == 7) ++effects_;
      if (plain && b == 7) plain->push_back(static_cast<char>(b));
      return;
    case 8:
      wrap_pending_ = false;
      if (column_ > 0) --column_;
      break;
    case 9:
      wrap_pending_ = false;
      // From column 3 this gives 8; from column 75 it gives 80, cut to 79, so a tab never wraps.
      column_ = std::min(MODEL_COLUMNS - 1, (column_ / 8 + 1) * 8);
      break;
    case 10:
      line_feed();
      break;
    case 12:
      ++clears_;
      // This must come before the erase, which fills with attr_.
      if (avatar) attr_ = 3;  // an AVATAR clear also resets the attribute
      for (int r = 0; r < MODEL_ROWS; ++r) erase(r, 0, MODEL_COLUMNS - 1);
      row_ = column_ = 0;
      wrap_pending_ = false;
      break;
    case 13:
      column_ = 0;
      wrap_pending_ = false;
      break;
    case 0x1B:
      state_ = State::Escape;
      return;
    case 0x16:
      if (!avatar) { put(b); break; }
      state_ = State::AvatarCommand;
      return;
    case 0x19:
      if (!avatar) { put(b); break; }
      state_ = State::RepeatChar;
      return;
    default:
      put(b);
      break;
  }
  if (plain) plain->push_back(static_cast<char>(b));
}

void ScreenModel::escape(unsigned char b) {
  if (state_ == State::Escape && b == '[') {
    state_ = State::Csi;
    param_count_ = 0;
    param_started_ = false;
    csi_private_ = false;
    // Digits accumulate into these slots, and an empty parameter must read as 0, so leftovers from
    // the last sequence have to go.
    for (int& p : params_) p = 0;
    return;
  }
  if (b >= 0x20 && b <= 0x2F) {  // intermediates: wait for the final byte
    state_ = State::EscapeIntermediate;
    return;
  }
  ++effects_;  // saved, restored or ignored: none of it is in the cells
  // Only the position is saved, not the attribute, in the same slot that ESC [ s and ESC [ u use.
  // The state test keeps a 7 or 8 that ends an intermediate sequence from counting.
  if (state_ == State::Escape && b == '7') {
    saved_row_ = row_;
    saved_column_ = column_;
  } else if (state_ == State::Escape && b == '8') {
    set_cursor(saved_row_, saved_column_);
  }
  state_ = State::Ground;
}

void ScreenModel::csi(unsigned char b) {
  if (b >= 0x40 && b <= 0x7E) {
    bool act = state_ == State::Csi && !csi_private_;
    state_ = State::Ground;
    if (act) {
      // While reading, param_count_ is the index of the current parameter; this turns it into a
      // count. ESC [ m stays at 0, while ESC [ 5 ; H ends with 2, the second being 0.
      if (param_started_) ++param_count_;
      csi_final(b);
    } else {
      ++effects_;
    }
    return;
  }
  if (state_ == State::CsiIgnore) return;
  if (b >= '0' && b <= '9') {
    if (param_count_ >= MODEL_MAX_PARAMS) { state_ = State::CsiIgnore; return; }
    int& p = params_[param_count_];
    // Clamping at each digit keeps the product small: at most 9999 * 10 + 9, so a long run of
    // digits cannot overflow.
    p = std::min(MODEL_MAX_PARAM_VALUE, p * 10 + (b - '0'));
    param_started_ = true;
  } else if (b == ';' || b == ':') {
    if (param_count_ + 1 >= MODEL_MAX_PARAMS) { state_ = State::CsiIgnore; return; }
    ++param_count_;
    param_started_ = true;  // an empty parameter before ';' still counts
  } else if (b >= 0x3C && b <= 0x3F) {
    csi_private_ = true;
  } else {
    state_ = State::CsiIgnore;  // intermediates or junk: read to the end, ignore
  }
}

// An explicit 0 counts as missing, so ESC [ 0 A moves up one row. J and K read params_[0] directly
// because 0 is a real mode there.
int ScreenModel::param(int index, int fallback) const {
  if (index >= param_count_) return fallback;
  return params_[index] == 0 ? fallback : params_[index];
}

void ScreenModel::csi_final(unsigned char b) {
  switch (b) {
    case 'H': case 'f':
      set_cursor(param(0, 1) - 1, param(1, 1) - 1);
      break;
    case 'A': set_cursor(row_ - param(0, 1), column_); break;
    case 'B': cursor_down(param(0, 1)); break;
    case 'C': set_cursor(row_, column_ + param(0, 1)); break;
    case 'D': set_cursor(row_, column_ - param(0, 1)); break;
    case 'J': {
      int mode = param_count_ > 0 ? params_[0] : 0;
      if (mode == 0) {
        erase(row_, column_, MODEL_COLUMNS - 1);
        for (int r = row_ + 1; r < MODEL_ROWS; ++r) erase(r, 0, MODEL_COLUMNS - 1);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) erase(r, 0, MODEL_COLUMNS - 1);
        erase(row_, 0, column_);
      } else if (mode == 2) {
        // Unlike FF, this leaves the cursor and any pending wrap where they were.
        ++clears_;
        for (int r = 0; r < MODEL_ROWS; ++r) erase(r, 0, MODEL_COLUMNS - 1);
      }
      break;
    }
    case 'K': {
      int mode = param_count_ > 0 ? params_[0] : 0;
      if (mode == 0) erase(row_, column_, MODEL_COLUMNS - 1);
      else if (mode == 1) erase(row_, 0, column_);
      else if (mode == 2) erase(row_, 0, MODEL_COLUMNS - 1);
      break;
    }
    case 'm': sgr(); break;
    case 's': saved_row_ = row_; saved_column_ = column_; ++effects_; break;
    case 'u': set_cursor(saved_row_, saved_column_); ++effects_; break;
    default: ++effects_; break;
  }
}

// Parameters apply from left to right, each to the result of the one before. For 0;1;31 the
// attribute goes 0x07, 0x0F, 0x0C. An empty list means a full reset to 7.
int sgr_result(int attr, const int* params, int count) {
  if (count == 0) return 7;
  for (int i = 0; i < count; ++i) {
    int p = params[i];
    if (p == 0) attr = 7;
    else if (p == 1) attr |= 0x08;
    else if (p == 2 || p == 22) attr &= ~0x08;
    else if (p == 5 || p == 6) attr |= 0x80;
    else if (p == 25) attr &= ~0x80;
    else if (p == 7) attr = (attr & 0x88) | ((attr & 7) << 4) | ((attr >> 4) & 7);
    else if (p >= 30 && p <= 37) attr = (attr & ~0x07) | ansi_colour_index(p - 30);
    else if (p == 39) attr = (attr & ~0x07) | 7;
    else if (p >= 40 && p <= 47) attr = (attr & ~0x70) | (ansi_colour_index(p - 40) << 4);
    else if (p == 49) attr &= ~0x70;
    else if (p >= 90 && p <= 97) attr = (attr & ~0x07) | ansi_colour_index(p - 90) | 0x08;
    else if (p >= 100 && p <= 107) attr = (attr & ~0x70) | (ansi_colour_index(p - 100) << 4);
  }
  return attr & 0xFF;
}

void ScreenModel::sgr() { attr_ = sgr_result(attr_, params_, param_count_); }

void ScreenModel::avatar_command(unsigned char b) {
  int need = avatar_param_count(b);
  // This has to precede the test for unknown commands: avatar_param_count returns -1 for 25 too,
  // and the pattern bytes would then be printed as text.
  if (b == 25) {  // ^V^Y: a repeated pattern, read and ignored
    ++effects_;
    state_ = State::PatternLength;
    return;
  }
  if (need < 0) { ++effects_; state_ = State::Ground; return; }
  avatar_cmd_ = b;
  avatar_need_ = need;
  avatar_have_ = 0;
  if (need == 0) avatar_done();
  else state_ = State::AvatarParams;
}

void ScreenModel::avatar_done() {
  state_ = State::Ground;
  switch (avatar_cmd_) {
    // The mask always turns blink off; ^V^B has to follow the attribute to turn it on.
    case 1: attr_ = avatar_params_[0] & 0x7F; break;
    case 2: attr_ |= 0x80; break;
    case 3: set_cursor(row_ - 1, column_); break;
    case 4: cursor_down(1); break;
    case 5: set_cursor(row_, column_ - 1); break;
    case 6: set_cursor(row_, column_ + 1); break;
    case 7: erase(row_, column_, MODEL_COLUMNS - 1); break;
    case 8: set_cursor(avatar_params_[0] - 1, avatar_params_[1] - 1); break;
    case 12:  // clear an area from the cursor: attr, lines, columns
      attr_ = avatar_params_[0] & 0x7F;
      fill_area(' ', avatar_params_[1], avatar_params_[2]);
      break;
    case 13:  // fill an area from the cursor: attr, char, lines, columns
      attr_ = avatar_params_[0] & 0x7F;
      fill_area(avatar_params_[1], avatar_params_[2], avatar_params_[3]);
      break;
    // Scrolls and insert mode end here, after their parameters were consumed, so those bytes never
    // show up as text.
    default: ++effects_; break;
  }
}

// The area is clipped at the screen's edges: 10 columns from column 75 fill 75 to 79. Zero lines
// or columns leave the loops empty. The cursor does not move.
void ScreenModel::fill_area(unsigned char ch, int lines, int columns) {
  int last_row = std::min(MODEL_ROWS - 1, row_ + lines - 1);
  int last_column = std::min(MODEL_COLUMNS - 1, column_ + columns - 1);
  for (int r = row_; r <= last_row; ++r)
    for (int c = column_; c <= last_column; ++c)
      cells_[r][c] = ModelCell{ch, static_cast<unsigned char>(attr_)};
}

// The wrap is carried out by the next character, not by the one in the last column. Filling row 24
// to its end therefore does not scroll until something more is printed.
void ScreenModel::put(unsigned char ch) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    column_ = 0;
    line_feed();
  }
  cells_[row_][column_] = ModelCell{ch, static_cast<unsigned char>(attr_)};
  if (column_ == MODEL_COLUMNS - 1) wrap_pending_ = true;
  else ++column_;
}

void ScreenModel::set_scroll_bottom(int row) { bottom_ = std::clamp(row, 0, MODEL_ROWS - 1); }

// A move down stops at the last row of the scrolling region when it starts
// inside it, as a VT terminal's does; from below it, at the screen's end.
void ScreenModel::cursor_down(int n) {
  // With bottom_ at 23, moving down 5 from row 22 stops at 23, while a cursor already on row 24
  // stays there.
  const int last = row_ <= bottom_ ? bottom_ : MODEL_ROWS - 1;
  set_cursor(std::min(row_ + n, last), column_);
}

void ScreenModel::line_feed() {
  wrap_pending_ = false;
  // The test is for equality because rows below the region must not scroll it; there the cursor
  // just steps down until the last row.
  if (row_ == bottom_) scroll_up();
  else if (row_ < MODEL_ROWS - 1) ++row_;
}

void ScreenModel::scroll_up() {
  // The move copies rows 1 to bottom_ up by one, relying on the rows lying next to each other in
  // cells_. With bottom_ at 23 that is 23 rows, and row 24 is untouched. The freed row takes the
  // current attribute.
  ++effects_;
  // One block move: long listings scroll at every line.
  std::memmove(&cells_[0][0], &cells_[1][0], sizeof(ModelCell) * MODEL_COLUMNS * bottom_);
  erase(bottom_, 0, MODEL_COLUMNS - 1);
}

// The cursor and pending wrap are not touched. A from beyond to erases nothing.
void ScreenModel::erase(int row, int from, int to) {
  if (row < 0 || row >= MODEL_ROWS) return;
  from = std::max(0, from);
  to = std::min(MODEL_COLUMNS - 1, to);
  for (int c = from; c <= to; ++c) cells_[row][c] = ModelCell{' ', static_cast<unsigned char>(attr_)};
}

}  // namespace kit
