// Code page 437, the character set of every byte the game sends and of the
// art it shows, and its translation to and from Unicode for screens that
// speak UTF-8 (the sysop's own terminal, or a caller who asked for UTF-8).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// The glyph of every code, control codes included (1 is a smiling face,
// 13 a note): what a PC screen showed for the byte in its video memory.
char32_t cp437_glyph(unsigned char code);

// Appends the UTF-8 form of `cp` to `out`.
void append_utf8(std::string& out, char32_t cp);

// A byte stream for a terminal: control codes (0..31, 127) stay what they
// are, so that escape sequences, CR and LF keep working; 128..255 become
// their UTF-8 glyphs.
std::string cp437_to_utf8(std::string_view bytes);

// The code 128..255 (or plain ASCII 0..127) that shows `cp`; -1 when code
// page 437 has no such character.
int unicode_to_cp437(char32_t cp);

// Turns a UTF-8 byte stream back into code page 437, one byte at a time, so
// that a character split across two reads still arrives whole.  Bytes that
// are not valid UTF-8 pass through unchanged; characters without a CP437
// form become '?'.
class Utf8Decoder {
 public:
  void feed(unsigned char byte, std::string& out);
  void reset() { pending_ = 0; need_ = 0; }

 private:
  void flush_raw(std::string& out);
  unsigned char raw_[4] = {};
  int pending_ = 0;  // bytes of the current sequence seen so far
  int need_ = 0;     // bytes the current sequence needs in all
  char32_t cp_ = 0;
};

}  // namespace kit
