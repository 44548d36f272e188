// Colour code words to attributes (rules in the header).
#include "doorkit/colour_codes.h"

#include <cctype>
#include <cstring>

namespace kit {

namespace {

// Only `word` is raised to upper case, so `name` must already be in capitals.
bool word_is(std::string_view word, std::string_view name) {
  if (word.size() != name.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(word[i])) != name[i]) return false;
  return true;
}

// The colour a word names, or -1.
int colour_word(std::string_view word) {
  struct Name { const char* name; int colour; };
  static const Name names[] = {
      {"BLACK", 0}, {"BLUE", 1},   {"GREEN", 2}, {"CYAN", 3},  {"RED", 4},
      {"MAGENTA", 5}, {"YELLOW", 6}, {"BROWN", 6}, {"WHITE", 7}, {"GREY", 7},
  };
  for (const Name& n : names)
    if (word_is(word, n.name)) return n.colour;
  return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

namespace {

// The first colour is the foreground, the second the background, and a further one replaces the
// background. BRIGHT and FLASHING may stand anywhere. "BRIGHT YELLOW BLUE" gives 6 | 0x08 | (1 <<
// 4) = 0x1E; an empty code gives 7.
int parse_colour_code(std::string_view code) {
  int foreground = 7, background = 0, extra = 0;
  int colours_seen = 0;
  size_t i = 0;
  while (i < code.size()) {
    while (i < code.size() && is_blank(code[i])) ++i;
    size_t start = i;
    while (i < code.size() && !is_blank(code[i])) ++i;
    std::string_view word = code.substr(start, i - start);
    if (word.empty()) break;
    if (word_is(word, "BRIGHT")) { extra |= 0x08; continue; }
    if (word_is(word, "FLASHING")) { extra |= 0x80; continue; }
    int colour = colour_word(word);
    // An unknown word is skipped without using up the foreground's turn.
    if (colour < 0) continue;
    if (colours_seen++ == 0) foreground = colour;
    else background = colour;
  }
  return (foreground | extra | (background << 4)) & 0xFF;
}

// The few codes a screen uses over and over, remembered as written: a long
// report sends the same three codes on every line.
struct RememberedCode {
  char text[24];
  // 0xFF marks an unused slot: no code short enough to be remembered has that length, so the unset
  // text is never compared.
  unsigned char length = 0xFF;
  int attribute = 7;
};
RememberedCode remembered[8];
// Taken modulo 8, so a new code replaces the one stored longest ago, however often that was used.
unsigned next_slot = 0;

}  // namespace

// Codes of 24 bytes or more do not fit a slot and are parsed on each call. The comparison is of
// exact bytes, so "Red" and "RED" take two slots with the same attribute.
int colour_code_attribute(std::string_view code) {
  if (code.size() < sizeof remembered[0].text) {
    for (const RememberedCode& r : remembered)
      if (r.length == code.size() && std::memcmp(r.text, code.data(), code.size()) == 0) return r.attribute;
  }
  int attribute = parse_colour_code(code);
  if (code.size() < sizeof remembered[0].text) {
    RememberedCode& r = remembered[next_slot++ % 8];
    std::memcpy(r.text, code.data(), code.size());
    r.length = static_cast<unsigned char>(code.size());
    r.attribute = attribute;
  }
  return attribute;
}

}  // namespace kit
