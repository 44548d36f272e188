/*
 * Works on texts byte by byte, without any state: blanking control characters, upper-casing and
 * filling fixed fields.
 */
#include "core/text.h"

#include <cctype>
#include <cstring>

std::string printable_text(const char* text, size_t width) {
  std::string shown;
  if (!text) return shown;
  for (size_t i = 0; i < width && text[i]; ++i) {
    // Unsigned, because as a signed char a CP437 byte such as 0x84 would be below 32 and turn into
    // a blank.
    unsigned char c = static_cast<unsigned char>(text[i]);
    shown += (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
  return shown;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string text) {
  for (char& c : text) c = upper(c);
  return text;
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

void copy_field(char* field, size_t size, const char* text) {
  if (size == 0) return;
  // A null text gives an empty field.
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}
