/*
 * Scans the caller's byte stream in one loop: ordinary bytes are copied, and a command is carried
 * out only once its full length has arrived. An unfinished tail goes into pending_ and is put in
 * front of the next call's bytes, so calls must come in stream order. The current colour is kept
 * in attr_, because blink on changes one bit of it and then the whole colour is sent again.
 */
#include "tests/harness/avatar_terminal.h"

namespace harness {

namespace {

constexpr unsigned char kClear = 0x0C;
constexpr unsigned char kRepeat = 0x19;
constexpr unsigned char kCommand = 0x16;
constexpr unsigned char kPattern = 0x19;  // ^V^Y

// The parameter bytes after ^V and its command byte (^V^Y is read apart).
int parameter_count(unsigned char cmd) {
  switch (cmd) {
    case 1: return 1;
    case 8: return 2;
    case 10: case 11: return 5;
    case 12: return 3;
    case 13: return 4;
    default: return 0;
  }
}

// PC colour order (blue = 1) to ANSI's (red = 1).
int ansi_colour(int pc) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc & 7];
}

// The bytes a command starting at `p` takes, or 0 when they have not all come.
size_t command_length(const unsigned char* p, size_t left) {
  if (left < 2) return 0;
  if (p[1] == kPattern) {
    if (left < 3) return 0;
    // The code, the command byte and the pattern length make 3, then come the pattern and a repeat
    // count: length 2 gives 3 + 2 + 1 = 6 bytes.
    size_t whole = 3 + static_cast<size_t>(p[2]) + 1;
    return left >= whole ? whole : 0;
  }
  size_t whole = 2 + static_cast<size_t>(parameter_count(p[1]));
  return left >= whole ? whole : 0;
}

}  // namespace

void AvatarTerminal::reset() {
  pending_.clear();
  attr_ = 7;
}

// Begins with 0, since bold and blink would otherwise stay on from the colour before. 0x1E becomes
// ESC [ 0;1;33;44 m: bright, yellow on blue.
void AvatarTerminal::attribute(int attr, std::string& out) {
  attr_ = attr & 0xFF;
  out += "\x1b[0";
  if (attr_ & 0x08) out += ";1";
  if (attr_ & 0x80) out += ";5";
  out += ";3" + std::to_string(ansi_colour(attr_ & 7));
  out += ";4" + std::to_string(ansi_colour((attr_ >> 4) & 7));
  out += "m";
}

void AvatarTerminal::command(unsigned char cmd, const unsigned char* p, std::string& out) {
  switch (cmd) {
    case 1: attribute(p[0] & 0x7F, out); break;
    case 2: attribute(attr_ | 0x80, out); break;
    case 3: out += "\x1b[A"; break;
    case 4: out += "\x1b[B"; break;
    case 5: out += "\x1b[D"; break;
    case 6: out += "\x1b[C"; break;
    case 7: out += "\x1b[K"; break;
    case 8: out += "\x1b[" + std::to_string(p[0]) + ";" + std::to_string(p[1]) + "H"; break;
    default: break;
  }
}

std::string AvatarTerminal::translate(std::string_view cp437) {
  std::string in = pending_;
  in.append(cp437);
  pending_.clear();
  std::string out;
  const auto* b = reinterpret_cast<const unsigned char*>(in.data());
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = b[i];
    if (c == kClear) {
      // The colour goes first, so that the screen is erased under attribute 3 and not under the
      // old background.
      attribute(3, out);
      out += '\f';
      ++i;
    } else if (c == kRepeat) {
      if (in.size() - i < 3) break;
      out.append(b[i + 2], static_cast<char>(b[i + 1]));
      i += 3;
    } else if (c == kCommand) {
      size_t n = command_length(b + i, in.size() - i);
      if (n == 0) break;
      command(b[i + 1], b + i + 2, out);
      i += n;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  pending_ = in.substr(i);
  return out;
}

}  // namespace harness
