// A caller who plays the board game sensibly, for the end-to-end tests, the
// tests of the bytes a game costs and the benchmarks: it answers the
// question on its screen, brings pieces out, tries its pieces in turn,
// skips when none will move, plays one game and leaves.  It reads the
// screen, not the bytes: a question asked again in the same window sends
// only what changed.
#pragma once

#include <string>
#include <vector>

class ScriptedPlayer {
 public:
  explicit ScriptedPlayer(const char* handle) : handle_(handle) {}

  // The keys for the question on the screen, given as its rows from the
  // top: the question is the marker text that stands last, reading the rows
  // as one text (a plain terminal wraps a long line onto the next row),
  // which is the one a plain terminal printed last too.
  std::string answer(const std::vector<std::string>& rows) {
    struct Marker {
      const char* text;
      Kind kind;
    };
    static const Marker kMarkers[] = {
        {"Would you like to join", JOIN},
        {"Please enter the handle", HANDLE},
        {"read the instructions", NO},
        {"Which:", MENU},
        {"Do you need instructions", NO},
        {"continue your saved game", NO},
        {"take a piece out of the start", YES},
        {"Move which piece", MOVE_WHICH},
        {"You can not ", REFUSED},
        {"You must have an exact number", REFUSED},
        {"move your piece to the center", YES},
        {"Move to which corner", CORNER},
        {"play another game", ANOTHER_GAME},
    };
    std::string screen;
    for (const std::string& row : rows) screen += row + std::string(row.size() < kWidth ? kWidth - row.size() : 0, ' ');
    size_t best = std::string::npos;
    Kind kind = OTHER;
    for (const Marker& m : kMarkers) {
      size_t at = screen.rfind(m.text);
      if (at != std::string::npos && (best == std::string::npos || at > best)) {
        best = at;
        kind = m.kind;
      }
    }
    if (kind != MOVE_WHICH && kind != REFUSED) tried_ = 0;
    switch (kind) {
      case JOIN: return "Y";
      case HANDLE: return std::string(handle_) + "\r\n";
      case NO: return "N";
      case YES: return "Y";
      case MENU: return played_ ? "Q" : "P";
      case CORNER: return "A";
      case MOVE_WHICH: {
        std::string k = tried_ < 4 ? std::string(1, static_cast<char>('1' + tried_)) : std::string("S");
        ++tried_;
        return k;
      }
      case ANOTHER_GAME:
        played_ = true;
        return "N";
      default: return " ";
    }
  }
  bool played() const { return played_; }

 private:
  enum Kind { JOIN, HANDLE, NO, YES, MENU, MOVE_WHICH, REFUSED, CORNER, ANOTHER_GAME, OTHER };
  static constexpr size_t kWidth = 80;
  const char* handle_;
  int tried_ = 0;
  bool played_ = false;
};
