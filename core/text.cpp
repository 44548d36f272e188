#include "core/text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string printable_text(const char* text, size_t width) {
  std::string shown;
  if (!text) return shown;
  for (size_t i = 0; i < width && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    shown += (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
  return shown;
}

std::string upper(std::string text) {
  for (char& c : text) c = upper(c);
  return text;
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool equal_nocase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

std::string formatted(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

void copy_field(char* field, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}
