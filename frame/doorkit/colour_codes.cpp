// Colour code words to attributes (rules in the header).
#include "frame/doorkit/colour_codes.h"

#include <cctype>

namespace kit {

namespace {

// Only `word` is upper-cased, so `name` must already be in capitals or it can never match.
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

// Empty code gives 0x07. "Bright yellow blue" gives foreground 6, extra 0x08 and background 1, so
// 6 | 0x08 | 0x10 = 0x1E.
int colour_code_attribute(std::string_view code) {
  int foreground = 7, background = 0, extra = 0;
  int colours_seen = 0;
  size_t i = 0;
  while (i < code.size()) {
    while (i < code.size() && is_blank(code[i])) ++i;
    size_t start = i;
    while (i < code.size() && !is_blank(code[i])) ++i;
    std::string_view word = code.substr(start, i - start);
    // Trailing blanks leave an empty last word, which ends the scan.
    if (word.empty()) break;
    // Kept apart from the colours, so a modifier counts wherever it stands among them.
    if (word_is(word, "BRIGHT")) { extra |= 0x08; continue; }
    if (word_is(word, "FLASHING")) { extra |= 0x80; continue; }
    int colour = colour_word(word);
    // Unknown words are skipped without using up a colour position.
    if (colour < 0) continue;
    // The first colour is the foreground; each later one overwrites the background, so the last
    // wins.
    if (colours_seen++ == 0) foreground = colour;
    else background = colour;
  }
  return (foreground | extra | (background << 4)) & 0xFF;
}

}  // namespace kit
