// The full-screen editor.  The text is held as paragraphs (what Enter
// separates) and shown word-wrapped in the area: a line holds at most one
// column less than the area is wide, so the cursor after the last character
// still stands inside the area; a paragraph breaks at its last blank that
// fits (the blank becomes the line end), or inside a word longer than a line.
// A quoted line (a paragraph that begins with ">") may fill the whole width,
// so that a full line of the message answered stays one line with its quote
// mark in front.
//
// The result has every shown line ended by "\r\n"; empty paragraphs at the end
// are left out, so a text with nothing typed is "".  The result is never
// longer than `max_length` bytes: an edit that would make it longer is
// refused, and a longer initial text is cut.
//
// Keys: printable characters type (insert, or overwrite after Insert), Enter
// splits the paragraph, Backspace (8 / 127) and Delete join paragraphs at
// their ends, arrows, Home / End (of the line), PgUp / PgDn move, Tab types
// blanks to the next multiple of 8.  Ctrl-Z and Escape call the menu
// callback: true ends editing, false goes on (the area is then painted anew,
// whatever the callback showed).  Without a callback they end editing.
//
// Painting sends only the lines that changed, from their first changed
// column.  On a plain terminal the editor cannot work: the initial text comes
// back unchanged (cut to `max_length`).
#include <algorithm>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/output.h"

namespace {

constexpr int CTRL_Z = 26;
constexpr int ESCAPE = 27;
constexpr int TAB = 9;
constexpr int TAB_WIDTH = 8;

struct Line {
  size_t para, start, end;  // [start, end) of paragraph `para`
};

// Where a paragraph breaks into lines of at most `cap` characters.
std::vector<Line> wrap_paragraph(const std::string& p, size_t para, size_t cap) {
  if (!p.empty() && p[0] == '>') ++cap;
  std::vector<Line> lines;
  size_t start = 0;
  while (p.size() - start > cap) {
    size_t limit = start + cap;
    size_t blank = p.rfind(' ', limit);
    if (blank != std::string::npos && blank > start) {
      lines.push_back({para, start, blank});
      start = blank + 1;
    } else {
      lines.push_back({para, start, limit});
      start = limit;
    }
  }
  lines.push_back({para, start, p.size()});
  return lines;
}

std::vector<Line> wrap_text(const std::vector<std::string>& paras, size_t cap) {
  std::vector<Line> all;
  for (size_t i = 0; i < paras.size(); ++i) {
    std::vector<Line> lines = wrap_paragraph(paras[i], i, cap);
    all.insert(all.end(), lines.begin(), lines.end());
  }
  return all;
}

std::string text_of(const std::vector<std::string>& paras, size_t cap) {
  size_t used = paras.size();
  while (used > 0 && paras[used - 1].empty()) --used;
  std::string out;
  for (size_t i = 0; i < used; ++i)
    for (const Line& l : wrap_paragraph(paras[i], i, cap))
      out += paras[i].substr(l.start, l.end - l.start) + "\r\n";
  return out;
}

std::vector<std::string> paragraphs_of(const std::string& text) {
  std::vector<std::string> paras(1);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      paras.emplace_back();
    } else if (c == TAB) {
      paras.back() += ' ';
    } else if (c >= 32 && c != 127) {
      paras.back() += static_cast<char>(c);
    }
  }
  return paras;
}

class Editor {
 public:
  Editor(int left, int top, int right, int bottom, size_t max_length)
      : left_(left), top_(top), width_(right - left + 1), height_(bottom - top + 1),
        cap_(static_cast<size_t>(std::max(1, width_ - 1))), max_(max_length) {}

  void load(const std::string& initial) {
    paras_ = paragraphs_of(initial.substr(0, std::min(initial.size(), max_ + 2)));
    while (text_of(paras_, cap_).size() > max_) {
      if (!paras_.back().empty()) paras_.back().pop_back();
      else if (paras_.size() > 1) paras_.pop_back();
      else break;
    }
    para_ = paras_.size() - 1;
    offset_ = paras_[para_].size();
  }

  std::string text() const { return text_of(paras_, cap_); }

  // Returns false when editing ends.
  bool key(int k, OdEditMenuCallback menu) {
    if (k == CTRL_Z || k == ESCAPE) {
      if (!menu || menu()) return false;
      shown_.clear();  // whatever the menu drew: paint it all again
      return true;
    }
    if (k != OD_KEY_UP && k != OD_KEY_DOWN && k != OD_KEY_PGUP && k != OD_KEY_PGDN) goal_ = -1;
    switch (k) {
      case '\r': case '\n': split(); break;
      case 8: case 127: backspace(); break;
      case OD_KEY_DELETE: erase_forward(); break;
      case OD_KEY_INSERT: insert_ = !insert_; break;
      case OD_KEY_LEFT: left(); break;
      case OD_KEY_RIGHT: right(); break;
      case OD_KEY_UP: vertical(-1); break;
      case OD_KEY_DOWN: vertical(1); break;
      case OD_KEY_PGUP: vertical(-std::max(1, height_ - 1)); break;
      case OD_KEY_PGDN: vertical(std::max(1, height_ - 1)); break;
      case OD_KEY_HOME: offset_ = cursor_line().start; break;
      case OD_KEY_END: line_end(cursor_index()); break;
      case TAB: {
        int column = static_cast<int>(offset_ - cursor_line().start);
        for (int n = TAB_WIDTH - column % TAB_WIDTH; n > 0; --n) type(' ');
        break;
      }
      default:
        if (k >= 32 && k <= 255) type(static_cast<char>(k));
        break;
    }
    return true;
  }

  void paint() {
    std::vector<Line> lines = wrap_text(paras_, cap_);
    int current = cursor_index(lines);
    if (current < first_) first_ = current;
    if (current >= first_ + height_) first_ = current - height_ + 1;
    bool all = shown_.size() != static_cast<size_t>(height_);
    if (all) shown_.assign(static_cast<size_t>(height_), std::string());
    for (int r = 0; r < height_; ++r) {
      size_t index = static_cast<size_t>(first_ + r);
      std::string want;
      if (index < lines.size()) {
        const Line& l = lines[index];
        want = paras_[l.para].substr(l.start, l.end - l.start);
      }
      paint_row(r, want, all);
    }
    const Line& l = lines[static_cast<size_t>(current)];
    od_set_cursor(top_ + current - first_, left_ + static_cast<int>(offset_ - l.start));
  }

  void set_attribute(int attr) { attr_ = attr; }

 private:
  void paint_row(int r, const std::string& want, bool all) {
    std::string& have = shown_[static_cast<size_t>(r)];
    size_t from = 0;
    if (!all) {
      while (from < want.size() && from < have.size() && want[from] == have[from]) ++from;
      if (from == want.size() && from == have.size()) return;
    }
    size_t pad_to = all ? static_cast<size_t>(width_) : std::max(want.size(), have.size());
    std::string bytes = want.substr(std::min(from, want.size()));
    if (want.size() < pad_to) bytes.append(pad_to - std::max(want.size(), from), ' ');
    od_set_attrib(attr_);
    od_set_cursor(top_ + r, left_ + static_cast<int>(from));
    kit::terminal_send(bytes);
    have = want;
  }

  // Applies an edit to a copy and keeps it only when the text still fits.
  template <typename Edit>
  bool edit(Edit change) {
    std::vector<std::string> paras = paras_;
    size_t para = para_, offset = offset_;
    change(paras, para, offset);
    if (text_of(paras, cap_).size() > max_) return false;
    paras_ = std::move(paras);
    para_ = para;
    offset_ = offset;
    return true;
  }

  void type(char c) {
    bool insert = insert_;
    edit([c, insert](std::vector<std::string>& ps, size_t& p, size_t& o) {
      std::string& s = ps[p];
      if (insert || o >= s.size()) s.insert(o, 1, c);
      else s[o] = c;
      ++o;
    });
  }

  void split() {
    edit([](std::vector<std::string>& ps, size_t& p, size_t& o) {
      std::string rest = ps[p].substr(o);
      ps[p].erase(o);
      ps.insert(ps.begin() + static_cast<long>(p) + 1, rest);
      ++p;
      o = 0;
    });
  }

  void backspace() {
    edit([](std::vector<std::string>& ps, size_t& p, size_t& o) {
      if (o > 0) {
        ps[p].erase(o - 1, 1);
        --o;
      } else if (p > 0) {
        o = ps[p - 1].size();
        ps[p - 1] += ps[p];
        ps.erase(ps.begin() + static_cast<long>(p));
        --p;
      }
    });
  }

  void erase_forward() {
    edit([](std::vector<std::string>& ps, size_t& p, size_t& o) {
      if (o < ps[p].size()) {
        ps[p].erase(o, 1);
      } else if (p + 1 < ps.size()) {
        ps[p] += ps[p + 1];
        ps.erase(ps.begin() + static_cast<long>(p) + 1);
      }
    });
  }

  void left() {
    if (offset_ > 0) --offset_;
    else if (para_ > 0) offset_ = paras_[--para_].size();
  }

  void right() {
    if (offset_ < paras_[para_].size()) ++offset_;
    else if (para_ + 1 < paras_.size()) { ++para_; offset_ = 0; }
  }

  // The line a cursor position belongs to: a position at a blank that ended
  // a line stays at that line's end; one at a break inside a word starts the
  // next line.
  int cursor_index(const std::vector<Line>& lines) const {
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].para != para_) continue;
      found = static_cast<int>(i);
      bool next_same = i + 1 < lines.size() && lines[i + 1].para == para_;
      if (!next_same || offset_ < lines[i + 1].start) break;
    }
    return found;
  }
  int cursor_index() const { return cursor_index(wrap_text(paras_, cap_)); }
  Line cursor_line() const {
    std::vector<Line> lines = wrap_text(paras_, cap_);
    return lines[static_cast<size_t>(cursor_index(lines))];
  }

  // Puts the cursor on line `index` at column `column` (or its end).
  void place(const std::vector<Line>& lines, int index, int column) {
    const Line& l = lines[static_cast<size_t>(index)];
    size_t length = l.end - l.start;
    size_t o = l.start + std::min(static_cast<size_t>(std::max(0, column)), length);
    bool broken_word = static_cast<size_t>(index) + 1 < lines.size() &&
                       lines[static_cast<size_t>(index) + 1].para == l.para &&
                       lines[static_cast<size_t>(index) + 1].start == l.end;
    if (broken_word && o == l.end && o > l.start) --o;  // stay on this line
    para_ = l.para;
    offset_ = o;
  }

  void line_end(int index) { place(wrap_text(paras_, cap_), index, width_); }

  void vertical(int delta) {
    std::vector<Line> lines = wrap_text(paras_, cap_);
    int index = cursor_index(lines);
    if (goal_ < 0) goal_ = static_cast<int>(offset_ - lines[static_cast<size_t>(index)].start);
    int target = std::clamp(index + delta, 0, static_cast<int>(lines.size()) - 1);
    place(lines, target, goal_);
  }

  int left_, top_, width_, height_;
  size_t cap_, max_;
  std::vector<std::string> paras_{std::string()};
  size_t para_ = 0, offset_ = 0;
  bool insert_ = true;
  int goal_ = -1;   // the column Up and Down keep to
  int first_ = 0;   // the first line shown
  int attr_ = 7;
  std::vector<std::string> shown_;
};

}  // namespace

std::string od_multiline_edit(const std::string& initial, int left, int top, int right,
                              int bottom, size_t max_length, OdEditMenuCallback menu_callback) {
  left = std::clamp(left, 1, OD_SCREEN_COLUMNS);
  right = std::clamp(right, left, OD_SCREEN_COLUMNS);
  top = std::clamp(top, 1, OD_SCREEN_ROWS);
  bottom = std::clamp(bottom, top, OD_SCREEN_ROWS);
  Editor editor(left, top, right, bottom, max_length);
  editor.load(initial);
  if (!kit::terminal_graphics() || right - left < 1) return editor.text();
  editor.set_attribute(od_current_attrib());
  editor.paint();
  for (;;) {
    int k = od_get_key(true);
    if (!editor.key(k, menu_callback)) break;
    editor.paint();
  }
  return editor.text();
}
