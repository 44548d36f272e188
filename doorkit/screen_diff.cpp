// The changes-only renderer (rules in the header).  Every byte it chooses is
// fed at once to its copy of the terminal's screen, so each choice is made
// from where the cursor and the attribute really stand.
#include "doorkit/screen_diff.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/output.h"

namespace kit {

unsigned char paintable_char(unsigned char ch, bool avatar) {
  if (ch == 0 || ch == 7 || ch == 8 || ch == 9 || ch == 10 || ch == 12 || ch == 13 || ch == 27 || ch == 0x7F)
    return ' ';
  if (avatar && (ch == 0x16 || ch == 0x19)) return ' ';
  return ch;
}

namespace {

constexpr int kAvatarRepeatFrom = 4;  // ^Y char count is three bytes
constexpr int kMostOfTheScreen = MODEL_ROWS * MODEL_COLUMNS / 3;
constexpr unsigned char kBlink = 0x80;

inline bool blank_glyph(unsigned char ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// What shows of a cell.  Of a blank only the background and the blink bit
// (a terminal with bright backgrounds shows that bit); of a character in
// its own background's colour, without blink, only the background; of any
// other cell all of it.  A look with the blank character is a blank look.
[[gnu::always_inline]] inline ModelCell look(ModelCell c) {
  if (blank_glyph(c.ch)) return ModelCell{' ', static_cast<unsigned char>(c.attr & 0xF0)};
  if (!(c.attr & kBlink) && (c.attr & 0x0F) == ((c.attr >> 4) & 0x07))
    return ModelCell{' ', static_cast<unsigned char>(c.attr & 0x70)};
  return c;
}

inline bool same(ModelCell a, ModelCell b) { return a.ch == b.ch && a.attr == b.attr; }

bool blank_look(ModelCell c) { return look(c).ch == ' '; }

// An erase leaves blanks in the attribute's background without blink.
bool erasable(ModelCell c) { return blank_look(c) && !(look(c).attr & kBlink); }

// A cell that may be printed over again on the way to the next change: its
// byte moves the cursor one cell on every terminal and does nothing else.
bool prints_plainly(unsigned char ch) { return ch >= 32 && ch != 0x7F; }

std::string csi(int n, char final) {
  if (n == 1) return std::string("\x1b[") + final;
  return "\x1b[" + std::to_string(n) + final;
}

std::string repeated(const char* seq, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += seq;
  return s;
}

class Painter {
 public:
  Painter(const ScreenModel& shown, bool known, bool avatar) : term_(shown), known_(known), avatar_(avatar) {}

  const ScreenModel& term() const { return term_; }
  bool known() const { return known_; }
  const std::string& out() const { return out_; }
  // A painter that goes on from here with nothing sent yet, to try a way.
  Painter fork() const { return Painter(term_, known_, avatar_); }
  // Takes the bytes of a fork and where they left the terminal.
  void adopt(Painter&& tried) {
    out_ += tried.out_;
    term_ = tried.term_;
    known_ = tried.known_;
  }

  void emit(const std::string& bytes) {
    out_ += bytes;
    term_.feed(bytes.data(), bytes.size(), avatar_);
  }
  void move_to(int row, int column) { emit(move_bytes(row, column)); }
  void set_attr(int attr) {
    emit(attr_bytes(attr));
    known_ = true;
  }
  void erase_line() { emit(avatar_ ? "\x16\x07" : "\x1b[K"); }
  // Clears to blanks and homes: ANSI in grey, AVATAR's ^L in attribute 3.
  void clear() {
    if (avatar_) {
      emit("\x0c");
      known_ = true;
      return;
    }
    set_attr(7);
    emit("\x1b[2J\x1b[H");
  }

  // Sets an attribute in which `t` looks right when its character is sent:
  // for a blank look, the attribute in force when its background already
  // fits, else the cheaper of the cell's own and the one in force with the
  // background changed.
  void attr_for(ModelCell t) {
    if (!blank_look(t)) {
      set_attr(t.attr);
      return;
    }
    // Any attribute with the look's background and blink bit will do (an
    // erasable look has no blink).
    const int want = look(t).attr;
    const int now = term_.attrib();
    if (known_ && (now & 0xF0) == want) return;
    const int own = (t.attr & 0x0F) | want;
    const int mixed = (now & 0x0F) | want;
    if (known_ && attr_bytes(mixed).size() < attr_bytes(own).size()) {
      set_attr(mixed);
      return;
    }
    set_attr(own);
  }
  // Sends `t`, `count` times (AVATAR's repeat for a run).
  void paint(ModelCell t, int count = 1) {
    attr_for(t);
    const char ch = static_cast<char>(blank_look(t) ? ' ' : t.ch);
    if (avatar_ && count >= kAvatarRepeatFrom) {
      emit({0x19, ch, static_cast<char>(count)});
      return;
    }
    emit(std::string(static_cast<size_t>(count), ch));
  }

  std::string attr_bytes(int attr) const { return attr_bytes_from(term_.attrib(), known_, attr); }
  std::string attr_bytes_from(int from, bool known, int attr) const {
    if (known && from == attr) return "";
    if (!avatar_) return ansi_attribute_bytes(from, known, attr);
    std::string seq = {0x16, 0x01, static_cast<char>(attr & 0x7F)};
    if (attr & kBlink) seq += "\x16\x02";
    return seq;
  }

  // The cheapest move; the candidates are weighed by their lengths and only
  // the one taken is spelled out.
  std::string move_bytes(int row, int column) const {
    const int r0 = term_.row(), c0 = term_.column();
    const bool wrap = term_.wrap_pending();
    if (r0 == row && c0 == column && !wrap) return "";
    // From a pending wrap only an absolute move is the same on every terminal.
    if (wrap) return absolute(row, column);
    const int dr = row - r0;
    // A move down stops at the scrolling region's last row: below it only
    // an absolute move goes.
    if (dr > 0 && r0 <= term_.scroll_bottom() && row > term_.scroll_bottom()) return absolute(row, column);
    const size_t v = dr == 0 ? 0 : vertical_length(dr);
    enum { ABSOLUTE, STAY, RETURN, RETURN_RIGHT, RIGHT, LEFT, BACKSPACES } best = ABSOLUTE;
    size_t cost = absolute_length(row, column);
    auto consider = [&](decltype(best) way, size_t length) {
      if (length < cost) {
        best = way;
        cost = length;
      }
    };
    if (column == c0) consider(STAY, v);
    if (column == 0) consider(RETURN, v + 1);
    if (column > 0) consider(RETURN_RIGHT, v + 1 + horizontal_length(column));
    if (column > c0) consider(RIGHT, v + horizontal_length(column - c0));
    if (column < c0) {
      consider(LEFT, v + horizontal_length(c0 - column));
      if (c0 - column <= 4) consider(BACKSPACES, v + static_cast<size_t>(c0 - column));
    }
    if (best == ABSOLUTE) return absolute(row, column);
    std::string out;
    if (dr > 0) out = avatar_ ? repeated("\x16\x04", dr) : csi(dr, 'B');
    if (dr < 0) out = avatar_ ? repeated("\x16\x03", -dr) : csi(-dr, 'A');
    switch (best) {
      case RETURN: out += "\r"; break;
      case RETURN_RIGHT: out += "\r" + right(column); break;
      case RIGHT: out += right(column - c0); break;
      case LEFT: out += left(c0 - column); break;
      case BACKSPACES: out.append(static_cast<size_t>(c0 - column), '\b'); break;
      default: break;
    }
    return out;
  }

 private:
  static size_t digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }
  size_t absolute_length(int row, int column) const {
    if (avatar_) return 4;
    if (row == 0 && column == 0) return 3;
    if (column == 0) return 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(column + 1);
  }
  // A move of n > 0 rows, or of n > 0 columns.
  size_t vertical_length(int n) const {
    n = n < 0 ? -n : n;
    return avatar_ ? 2 * static_cast<size_t>(n) : n == 1 ? 3 : 3 + digits(n);
  }
  size_t horizontal_length(int n) const { return vertical_length(n); }
  std::string absolute(int row, int column) const {
    if (avatar_) return {0x16, 0x08, static_cast<char>(row + 1), static_cast<char>(column + 1)};
    if (row == 0 && column == 0) return "\x1b[H";
    if (column == 0) return "\x1b[" + std::to_string(row + 1) + "H";
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  }
  std::string right(int n) const { return avatar_ ? repeated("\x16\x06", n) : csi(n, 'C'); }
  std::string left(int n) const { return avatar_ ? repeated("\x16\x05", n) : csi(n, 'D'); }

  ScreenModel term_;
  bool known_;
  bool avatar_;
  std::string out_;
};

// How a row's cells are taken: in turn from the left, or one attribute at
// a time (each in turn from the left) so that the attribute changes less
// often, the attributes in the order they are first met or with those
// without bright and blink first (turning those off costs a reset).
enum class Order { InTurn, ByAttribute, PlainFirst };
constexpr Order kOrders[] = {Order::InTurn, Order::PlainFirst};

class Renderer {
 public:
  Renderer(const ScreenModel& wanted, bool avatar) : avatar_(avatar) {
    for (int r = 0; r < MODEL_ROWS; ++r)
      for (int c = 0; c < MODEL_COLUMNS; ++c) {
        const ModelCell w = wanted.at(r, c);
        targets_[r][c] = ModelCell{paintable_char(w.ch, avatar), w.attr};
        looks_[r][c] = look(targets_[r][c]);
      }
  }

  void paint_rows(Painter& p) const {
    for (int r = 0; r < MODEL_ROWS; ++r) paint_row(p, r);
  }

  // One attribute at a time over the whole screen (the cells that are not
  // blank), then the rows for what is left: scattered cells of a few
  // attributes (pieces on a board) change the attribute once each.
  void paint_by_attribute(Painter& p) const {
    std::vector<Place> pending;
    for (int r = 0; r < MODEL_ROWS; ++r)
      for (int c = 0; c < MODEL_COLUMNS; ++c)
        if (!right_already(p, r, c)) pending.push_back({r, c});
    for (int attr : attribute_order(p, pending, Order::PlainFirst))
      for (Place at : pending)
        if (!right_already(p, at.row, at.column) && fits(target(at.row, at.column), attr))
          paint_in(p, at.row, at.column, attr);
    paint_rows(p);
  }

 private:
  struct Place {
    int row, column;
  };

  const ModelCell& target(int row, int column) const { return targets_[row][column]; }
  bool right_already(const Painter& p, int row, int column) const {
    return same(look(p.term().at(row, column)), looks_[row][column]);
  }
  // The cell looks right when it is sent in `attr`.
  bool fits(ModelCell t, int attr) const {
    if (blank_look(t)) return look(t).attr == (attr & 0xF0);
    return t.attr == attr && prints_plainly(t.ch);
  }

  // The cheapest of the orders, each with or without erasing the line first
  // from one of its cells where a blank is wanted.
  void paint_row(Painter& p, int row) const {
    bool differs = false;
    for (int c = 0; c < MODEL_COLUMNS && !differs; ++c) differs = !right_already(p, row, c);
    if (!differs) return;
    std::vector<int> erase_from;
    for (int k = 0; k < MODEL_COLUMNS; ++k) {
      const ModelCell t = target(row, k);
      if (!erasable(t) || right_already(p, row, k)) continue;
      // The first of a stretch of such cells is enough.
      if (k > 0 && !right_already(p, row, k - 1) && same(look(target(row, k - 1)), look(t))) continue;
      erase_from.push_back(k);
    }
    Painter best = p.fork();
    bool have = false;
    auto keep = [&](Painter& q) {
      if (have && q.out().size() >= best.out().size()) return;
      best = std::move(q);
      have = true;
    };
    // The orders by attribute differ from the one in turn only when the
    // row wants more than one, and from each other only with bright or blink.
    int first = -1;
    bool bright = false, many = false;
    for (int c = 0; c < MODEL_COLUMNS; ++c) {
      const ModelCell& t = target(row, c);
      if (blank_look(t) || right_already(p, row, c)) continue;
      bright = bright || (t.attr & 0x88);
      if (first < 0) first = t.attr;
      else if (t.attr != first) many = true;
    }
    for (Order order : kOrders) {
      if (order != Order::InTurn && !many) continue;
      if (order == Order::PlainFirst && !bright) continue;
      Painter q = p.fork();
      paint_span(q, row, 0, MODEL_COLUMNS, order);
      keep(q);
      for (int k : erase_from) {
        Painter e = p.fork();
        paint_span(e, row, 0, k, order);
        e.move_to(row, k);
        e.attr_for(target(row, k));
        e.erase_line();
        paint_span(e, row, k + 1, MODEL_COLUMNS, order);
        keep(e);
      }
    }
    p.adopt(std::move(best));
  }

  void paint_span(Painter& p, int row, int from, int to, Order order) const {
    if (order != Order::InTurn) {
      std::vector<Place> pending;
      for (int c = from; c < to; ++c)
        if (!right_already(p, row, c)) pending.push_back({row, c});
      for (int attr : attribute_order(p, pending, order))
        for (Place at : pending)
          if (!right_already(p, row, at.column) && fits(target(row, at.column), attr)) paint_in(p, row, at.column, attr);
    }
    paint_in_turn(p, row, from, to);  // what is left (blanks no pass took)
  }

  // The attributes of the cells still to paint that are not blank, the one
  // in force first.
  std::vector<int> attribute_order(const Painter& p, const std::vector<Place>& pending, Order order) const {
    std::vector<int> attrs;
    for (Place at : pending) {
      const ModelCell& t = target(at.row, at.column);
      if (blank_look(t)) continue;
      if (std::find(attrs.begin(), attrs.end(), t.attr) == attrs.end()) attrs.push_back(t.attr);
    }
    auto rank = [&](int attr) {
      if (p.known() && attr == p.term().attrib()) return 0;
      if (order == Order::PlainFirst && (attr & 0x88)) return 2;
      return 1;
    };
    std::stable_sort(attrs.begin(), attrs.end(), [&](int a, int b) { return rank(a) < rank(b); });
    return attrs;
  }

  // Paints the cell at (row, c), which looks right in `attr`, in it: moving
  // there, or printing over the cells on the way when they look right in it
  // too and that is shorter.
  void paint_in(Painter& p, int row, int c, int attr) const {
    {
      const ModelCell t = target(row, c);
      const ScreenModel& term = p.term();
      std::string move = p.move_bytes(row, c);
      if (term.row() == row && !term.wrap_pending() && term.column() < c &&
          static_cast<size_t>(c - term.column()) <= move.size()) {
        bool through = true;
        for (int g = term.column(); g < c && through; ++g) through = fits(target(row, g), attr);
        if (through) {
          std::string gap;
          for (int g = term.column(); g < c; ++g) gap += static_cast<char>(blank_look(target(row, g)) ? ' ' : target(row, g).ch);
          p.set_attr(attr);
          p.emit(gap);
          move.clear();
        }
      }
      p.emit(move);
      p.set_attr(attr);
      p.emit(std::string(1, static_cast<char>(blank_look(t) ? ' ' : t.ch)));
    }
  }

  // Printing the cells from the cursor up to `column` as they should look
  // (a blank in the attribute in force when its background fits): its cost
  // in bytes, or -1 when one of them cannot be printed over.
  long print_through_cost(const Painter& p, int row, int column) const {
    long bytes = 0;
    int attr = p.term().attrib();
    bool known = p.known();
    for (int c = p.term().column(); c < column; ++c) {
      const ModelCell t = target(row, c);
      if (!blank_look(t) && !prints_plainly(t.ch)) return -1;
      if (!known || !fits(t, attr)) {
        const int want = blank_look(t) ? ((t.attr & 0x0F) | look(t).attr) : t.attr;
        bytes += static_cast<long>(p.attr_bytes_from(attr, known, want).size());
        attr = want;
        known = true;
      }
      ++bytes;
    }
    return bytes;
  }

  void reach(Painter& p, int row, int column) const {
    const ScreenModel& t = p.term();
    if (t.row() == row && !t.wrap_pending() && t.column() < column) {
      const long through = print_through_cost(p, row, column);
      const std::string move = p.move_bytes(row, column);
      if (through >= 0 && static_cast<size_t>(through) <= move.size()) {
        for (int c = t.column(); c < column;) p.paint(target(row, c++));
        return;
      }
      p.emit(move);
      return;
    }
    p.move_to(row, column);
  }

  void paint_in_turn(Painter& p, int row, int from, int to) const {
    int c = from;
    while (c < to) {
      if (right_already(p, row, c)) {
        ++c;
        continue;
      }
      const ModelCell t = target(row, c);
      reach(p, row, c);
      int n = 1;
      if (avatar_ && (blank_look(t) || t.ch >= 32))
        while (c + n < to && n < 255 && same(look(target(row, c + n)), look(t)) &&
               (blank_look(t) || same(target(row, c + n), t)))
          ++n;
      if (n < kAvatarRepeatFrom) n = 1;
      p.paint(t, n);
      c += n;
    }
  }

  bool avatar_;
  ModelCell targets_[MODEL_ROWS][MODEL_COLUMNS];  // the wanted cells, as they can be sent
  ModelCell looks_[MODEL_ROWS][MODEL_COLUMNS];    // and how they look
};

// The terminal ends in the model's attribute, set in full when it was not
// known: the bytes drawn after this rely on it.
void finish(Painter& p, const ScreenModel& want) {
  if (!p.known() || p.term().attrib() != want.attrib()) p.set_attr(want.attrib());
  p.move_to(want.row(), want.column());
}

bool reaches(const Painter& p, const ScreenModel& want) {
  const ScreenModel& t = p.term();
  for (int r = 0; r < MODEL_ROWS; ++r)
    for (int c = 0; c < MODEL_COLUMNS; ++c)
      if (!same(look(t.at(r, c)), look(want.at(r, c)))) return false;
  if (t.row() != want.row() || t.column() != want.column() || t.wrap_pending() || t.in_sequence()) return false;
  return p.known() && t.attrib() == want.attrib();
}

}  // namespace

bool looks_same(ModelCell a, ModelCell b) { return same(look(a), look(b)); }

ScreenDiff screen_diff(const ScreenModel& shown, bool shown_attribute_known, const ScreenModel& wanted,
                       bool avatar, bool new_page) {
  ScreenDiff result;
  if (wanted.in_sequence() || wanted.wrap_pending() || shown.in_sequence()) return result;
  Renderer renderer(wanted, avatar);
  // Clearing first can pay only when most of the screen changes; taking
  // one attribute at a time over the whole screen pays for scattered cells.
  int changed = 0;
  for (int r = 0; r < MODEL_ROWS; ++r)
    for (int c = 0; c < MODEL_COLUMNS; ++c) changed += same(look(shown.at(r, c)), look(wanted.at(r, c))) ? 0 : 1;
  const bool most = changed > kMostOfTheScreen;
  Painter best(shown, shown_attribute_known, avatar);
  bool have = false;
  for (bool clear_first : {false, true}) {
    if ((new_page && !clear_first) || (!new_page && clear_first && !most)) continue;
    for (bool by_attribute : {false, true}) {
      if (by_attribute && most) continue;
      Painter p(shown, shown_attribute_known, avatar);
      if (clear_first) p.clear();
      if (by_attribute) renderer.paint_by_attribute(p);
      else renderer.paint_rows(p);
      finish(p, wanted);
      if (!have || p.out().size() < best.out().size()) best = std::move(p);
      have = true;
    }
  }
  result.exact = reaches(best, wanted);
  if (!result.exact) return result;
  result.bytes = best.out();
  result.attribute_known = best.known();
  return result;
}

}  // namespace kit
