// CP437, the character set BBS callers' terminals speak, to Unicode and back,
// so that the caller's screen can be kept by an ordinary Unicode terminal
// emulator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harness {

// The Unicode character CP437 shows for `byte` (0x01-0x1F and 0x7F as the
// PC's glyphs, 0x00 as a blank).
char32_t cp437_to_unicode(unsigned char byte);
// The CP437 byte that shows `c`, or -1 when CP437 has none.
int unicode_to_cp437(char32_t c);
// UTF-8 of one character.
std::string utf8_of(char32_t c);
// The bytes as a terminal on a PC shows them: printable CP437 (0x7F-0xFF) as
// UTF-8; control characters (below 0x20) are kept as they are, since a
// terminal acts on them.
std::string cp437_to_utf8(std::string_view bytes);
// Text written in UTF-8 (as test sources are) in CP437; characters CP437
// lacks become '?'.
std::string utf8_to_cp437(std::string_view text);

}  // namespace harness
