/*
 * Runs a terminal screen on libvterm and answers questions about what stands on it, or stood there
 * before a clear. Both feeds end in write(), which hands the UTF-8 to libvterm in runs and steps
 * in at the few sequences that a BBS terminal treats differently. Callbacks bring scrolled-off
 * rows and terminal answers back into the object, while write() stores a snapshot before each
 * clear it recognises. The searches then look at the live grid, those snapshots and the
 * scrollback. Rows and columns count from 1 here and are turned to libvterm's 0-based positions in
 * cell() and cursor().
 */
#include "tests/harness/caller_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>

#include "tests/harness/cp437_unicode.h"

namespace harness {

struct CallerScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
};

// The static functions libvterm calls back. They are gathered in one struct so that a single
// friend declaration lets them reach the private members; `user` is the CallerScreen given at
// construction.
struct CallbackAccess {
  static int push_line(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<CallerScreen*>(user);
    std::string line;
    for (int i = 0; i < cols; ++i) {
      char32_t c = cells[i].chars[0];
      line += utf8_of(c ? c : U' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    self->scrollback_.push_back(line);
    return 1;
  }
  static void output(const char* s, size_t len, void* user) {
    static_cast<CallerScreen*>(user)->answers_.append(s, len);
  }
};

namespace {

// The slots go by position: the seventh is the row pushed off the top. libvterm keeps the pointer,
// so the table must outlive every terminal.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &CallbackAccess::push_line, nullptr,
};

// Gives 0-15 for a default, palette or matching RGB colour, still in ANSI order; cell() passes it
// through pc_colour(). An RGB colour equal to none of the sixteen counts as the default.
int colour_index(VTerm* vt, VTermColor c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return foreground ? 7 : 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // An RGB colour: the first of the sixteen palette colours it equals.
  VTermState* state = vterm_obtain_state(vt);
  for (int i = 0; i < 16; ++i) {
    VTermColor p;
    vterm_state_get_palette_color(state, i, &p);
    vterm_state_convert_color_to_rgb(state, &p);
    if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue) return i;
  }
  return foreground ? 7 : 0;
}

// ANSI numbers the colours red, green, yellow, blue...; the PC (and the
// kit's colour codes) blue, green, cyan, red...
int pc_colour(int ansi) {
  // Swaps bits 0 and 2: ANSI 1 (red) becomes 4, 3 (yellow) becomes 6, 6 (cyan) becomes 3.
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[ansi & 7];
}

}  // namespace

unsigned char ScreenCell::cp437() const {
  int b = unicode_to_cp437(ch);
  return b < 0 ? '?' : static_cast<unsigned char>(b);
}

int ScreenCell::attr() const {
  int f = fg, b = bg & 7;
  // Reverse swaps the colours but leaves brightness with the foreground: 14 on 1 becomes 9 on 6,
  // so the result is 0x69.
  if (reverse) {
    f = (bg & 7) | (fg & 8);
    b = fg & 7;
  }
  return (f & 15) | (b << 4) | (blink ? 0x80 : 0);
}

std::string ScreenCell::text() const { return utf8_of(ch); }

CallerScreen::CallerScreen(int rows, int columns)
    : rows_(rows), columns_(columns), impl_(std::make_unique<Impl>()), bottom_margin_(rows) {
  impl_->vt = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vt, 1);
  // libvterm keeps `this` for both callbacks, so the object must stay at one address; copying is
  // deleted in the class.
  vterm_output_set_callback(impl_->vt, &CallbackAccess::output, this);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_set_callbacks(impl_->screen, &kCallbacks, this);
  vterm_screen_reset(impl_->screen, 1);
}

// Frees the screen too, which belongs to the VTerm.
CallerScreen::~CallerScreen() { vterm_free(impl_->vt); }

// The AVATAR setting is kept, so a terminal switched to AVATAR stays one after a reset.
void CallerScreen::reset() {
  vterm_screen_reset(impl_->screen, 1);
  scrollback_.clear();
  cleared_.clear();
  answers_.clear();
  avatar_.reset();
  csi_state_ = 0;
  csi_params_.clear();
  cursor_saved_ = false;
  top_margin_ = 1;
  bottom_margin_ = rows_;
}

// Bytes from `start` up to `i` have not yet reached libvterm. A branch that needs the cursor or
// the cells up to date must write that run first, then set `start` past what it has dealt with.
// csi_state_ is 0 in text, 1 after ESC and 2 inside ESC [, and lasts between calls, so a sequence
// may be split anywhere.
void CallerScreen::write(std::string_view utf8) {
  // Pass everything on, but follow the escape sequences to home the cursor
  // after ESC [ 2 J and to save and restore the position on ESC [ s and
  // ESC [ u.  libvterm acts on a sequence only at its final byte, so the
  // cursor read just before that byte goes in is where the sequence found it.
  size_t start = 0;
  auto move_to = [this](CursorPos p) {
    std::string to = "\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.column) + "H";
    vterm_input_write(impl_->vt, to.data(), to.size());
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    char c = utf8[i];
    switch (csi_state_) {
      case 0:
        if (c == 0x1B) csi_state_ = 1;
        if (c == '\f') {
          // A plain terminal's screen clear.
          if (i > start) vterm_input_write(impl_->vt, utf8.data() + start, i - start);
          // Taken after the run before the form feed is written and before the erase, or the
          // snapshot would miss the last text. The form feed itself is dropped.
          cleared_.push_back(snapshot());
          if (cleared_.size() > kMaxCleared) cleared_.erase(cleared_.begin());
          vterm_input_write(impl_->vt, "\x1b[2J\x1b[H", 7);
          start = i + 1;
        }
        break;
      case 1:
        if (c == '[') { csi_state_ = 2; csi_params_.clear(); }
        else csi_state_ = (c == 0x1B) ? 1 : 0;
        break;
      case 2:
        if (c >= 0x40 && c <= 0x7E) {
          csi_state_ = 0;
          if (c == 'J' && csi_params_ == "2") {
            // The ESC of this sequence; one that began in an earlier call is
            // already partly inside libvterm, which has not acted on it yet.
            const size_t length = csi_params_.size() + 2;
            // For "ab" ESC [ 2 J the J is at 5 and the length is 3, so begin is 2: "ab" goes in,
            // the snapshot is taken, then the sequence is written.
            size_t begin = (i >= length && i - length >= start) ? i - length : start;
            if (begin > start) vterm_input_write(impl_->vt, utf8.data() + start, begin - start);
            cleared_.push_back(snapshot());
            if (cleared_.size() > kMaxCleared) cleared_.erase(cleared_.begin());
            vterm_input_write(impl_->vt, utf8.data() + begin, i + 1 - begin);
            vterm_input_write(impl_->vt, "\x1b[H", 3);
            start = i + 1;
          } else if (c == 's' && csi_params_.empty()) {
            // Everything but the final byte goes in, so the cursor is read before libvterm acts;
            // the lone "s" then completes the sequence.
            if (i > start) vterm_input_write(impl_->vt, utf8.data() + start, i - start);
            saved_cursor_ = cursor();
            cursor_saved_ = true;
            vterm_input_write(impl_->vt, "s", 1);  // libvterm homes the cursor here
            move_to(saved_cursor_);
            start = i + 1;
          } else if (c == 'u' && csi_params_.empty()) {
            vterm_input_write(impl_->vt, utf8.data() + start, i + 1 - start);  // ignored by libvterm
            // The saved position is not used up, so it can be restored repeatedly. With nothing
            // saved the cursor stays put.
            if (cursor_saved_) move_to(saved_cursor_);
            start = i + 1;
          } else if (c == 'r') {
            // `start` stays where it is, so the sequence itself still reaches libvterm with the
            // next run.
            set_margins(csi_params_);
          } else if (c == 'A' || c == 'B') {
            // libvterm moves up or down to the screen's edge; a VT terminal
            // stops at the scrolling region's edge when it starts inside it.
            if (i > start) vterm_input_write(impl_->vt, utf8.data() + start, i - start);
            const CursorPos from = cursor();
            vterm_input_write(impl_->vt, utf8.data() + i, 1);
            CursorPos to = cursor();
            // With margins 5 to 20 on 25 rows, ESC [ 10 B from row 18 takes libvterm to row 25 and
            // is put back to 20; from row 22, already below the region, the move stands.
            if (c == 'B' && from.row <= bottom_margin_ && to.row > bottom_margin_) to.row = bottom_margin_;
            if (c == 'A' && from.row >= top_margin_ && to.row < top_margin_) to.row = top_margin_;
            move_to(to);
            start = i + 1;
          }
        } else if (c == 0x1B) {
          csi_state_ = 1;
        } else {
          csi_params_ += c;
        }
        break;
    }
  }
  // The rest goes in even when it ends inside a sequence; libvterm's parser and csi_state_ both
  // carry on from there in the next call.
  if (start < utf8.size()) vterm_input_write(impl_->vt, utf8.data() + start, utf8.size() - start);
  vterm_screen_flush_damage(impl_->screen);
}

// ESC [ top ; bottom r, as a VT terminal takes it: no parameters (or a
// region of less than two rows) is the whole screen.
void CallerScreen::set_margins(const std::string& params) {
  int top = 1, bottom = rows_;
  if (std::sscanf(params.c_str(), "%d;%d", &top, &bottom) < 1) top = 1;
  top = std::max(1, top);
  bottom = std::min(rows_, bottom < 1 ? rows_ : bottom);
  if (top >= bottom) {
    top = 1;
    bottom = rows_;
  }
  top_margin_ = top;
  bottom_margin_ = bottom;
}

void CallerScreen::feed_cp437(std::string_view bytes) {
  if (avatar_on_) {
    // AVATAR is translated before the conversion because its parameters are single bytes, and
    // UTF-8 would spread a high one over several.
    write(cp437_to_utf8(avatar_.translate(bytes)));
    return;
  }
  write(cp437_to_utf8(bytes));
}
void CallerScreen::feed_utf8(std::string_view bytes) { write(bytes); }

std::string CallerScreen::take_answers() {
  // The swap empties the buffer, so each answer is handed out once.
  std::string r;
  r.swap(answers_);
  return r;
}

ScreenCell CallerScreen::cell(int row, int column) const {
  ScreenCell out;
  // Outside the screen the result is a default cell, a grey blank on black.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return out;
  VTermScreenCell c;
  vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &c);
  out.ch = c.chars[0] ? c.chars[0] : U' ';
  int fg = colour_index(impl_->vt, c.fg, true);
  int bg = colour_index(impl_->vt, c.bg, false);
  // Bold and the palette's upper eight both mean bright, so bold ANSI yellow (3) ends as 6 | 8 =
  // 14.
  bool bright = c.attrs.bold || fg >= 8;
  out.fg = pc_colour(fg & 7) | (bright ? 8 : 0);
  out.bg = pc_colour(bg & 7) | (bg & 8);
  out.bright = bright;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string CallerScreen::row_text(int row) const {
  std::string line;
  for (int col = 1; col <= columns_; ++col) line += utf8_of(cell(row, col).ch);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

CursorPos CallerScreen::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return CursorPos{pos.row + 1, pos.col + 1};
}

// Rows are joined without their trailing blanks, so text with a blank right before "\n" is not
// found. Empty text is found.
bool CallerScreen::contains(std::string_view text) const {
  if (text.find('\n') == std::string_view::npos) {
    for (int r = 1; r <= rows_; ++r)
      if (row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += row_text(r) + "\n";
  return all.find(text) != std::string::npos;
}

bool CallerScreen::ever_showed(std::string_view text) const {
  if (last_screen_with(text)) return true;
  // Scrollback is searched one line at a time, so text holding "\n" is not found here.
  for (const std::string& line : scrollback_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

ScreenSnapshot CallerScreen::snapshot() const {
  ScreenSnapshot s;
  s.rows = rows_;
  s.columns = columns_;
  s.cells.reserve(static_cast<size_t>(rows_ * columns_));
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= columns_; ++c) s.cells.push_back(cell(r, c));
  return s;
}

// The pointer is into current_, which a later search that finds its text on the live screen
// overwrites, or into cleared_, which changes when another clear is recorded or on reset(). Copy
// the snapshot to keep it longer.
const ScreenSnapshot* CallerScreen::last_screen_with(std::string_view text) const {
  if (contains(text)) {
    current_ = snapshot();
    return &current_;
  }
  for (auto it = cleared_.rbegin(); it != cleared_.rend(); ++it)
    if (it->contains(text)) return &*it;
  return nullptr;
}

// Cleared screens come first, as they are older than the live one; the pointer lasts as long as
// that of last_screen_with().
const ScreenSnapshot* CallerScreen::first_screen_with(std::string_view text) const {
  for (const ScreenSnapshot& shot : cleared_)
    if (shot.contains(text)) return &shot;
  if (!contains(text)) return nullptr;
  current_ = snapshot();
  return &current_;
}

std::string ScreenSnapshot::row_text(int row) const {
  std::string line;
  for (int col = 1; col <= columns; ++col) line += utf8_of(cell(row, col).ch);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

ScreenCell ScreenSnapshot::cell(int row, int column) const {
  if (row < 1 || row > rows || column < 1 || column > columns) return ScreenCell{};
  // Row by row, as snapshot() fills it: row 2, column 3 of 80 columns is index 82.
  return cells[static_cast<size_t>((row - 1) * columns + (column - 1))];
}

bool ScreenSnapshot::contains(std::string_view text) const {
  std::string all;
  for (int r = 1; r <= rows; ++r) {
    std::string line = row_text(r);
    if (line.find(text) != std::string::npos) return true;
    all += line + "\n";
  }
  // The joined rows matter only to text with "\n"; other text was already settled row by row.
  return text.find('\n') != std::string_view::npos && all.find(text) != std::string::npos;
}

std::string ScreenSnapshot::dump() const {
  std::string out;
  char head[16];
  for (int r = 1; r <= rows; ++r) {
    std::snprintf(head, sizeof head, "%2d|", r);
    out += head + row_text(r) + "\n";
  }
  return out;
}

std::string CallerScreen::dump() const {
  std::string out;
  char head[64];
  CursorPos cur = cursor();
  std::snprintf(head, sizeof head, "---- screen (cursor at row %d, column %d) ----\n", cur.row, cur.column);
  out += head;
  for (int r = 1; r <= rows_; ++r) {
    std::snprintf(head, sizeof head, "%2d|", r);
    out += head;
    out += row_text(r);
    out += "\n";
  }
  out += "----\n";
  return out;
}

}  // namespace harness
