// Art libraries: many named screens of one form (RIP, ANSI or plain text) in
// one text file, QEL_RIP.ART, QEL_ANS.ART and QEL_ASC.ART in the game
// directory.  The game reads them (show_art_screen); the sysop's tool qelart
// makes, lists and unpacks them.
//
// File layout.  A text file of lines ended by CR LF (a lone LF is accepted;
// empty lines are skipped).  Every line after its "@#" prefix is held in
// stored form (below); lines that do not begin with "@#" are content lines.
//
//   line                               meaning
//   "@#" + stored(NAME)                section start: the screen NAME, 1 to 15
//                                      characters from '!' to '~'
//   stored(TEXT) ...                   the section's lines, in order; an empty
//                                      line is stored as one blank so that it
//                                      is not skipped
//   "@#" + stored(" END n cccccccc")   section end mark: n, the number of
//                                      content lines (decimal), and cccccccc,
//                                      the CRC-32 (upper-case hex) of the
//                                      section's read-back lines, each followed
//                                      by one LF byte
//
// A reader that knows nothing of end marks still works: an end mark is only a
// marker line whose name begins with a blank, and no screen is ever called so.
// The game checks the end mark before it shows a single line, so a truncated,
// spliced or garbled section is reported instead of shown.
//
// Line content by form.  ASC lines are held without their line end (the game
// sends CR LF after each).  ANS and RIP lines keep their own CR LF, since that
// is what the game sends for them; a display file is cut at its first Ctrl-Z
// (the end of DOS text, where a SAUCE record may follow).
//
// Stored form.  Keyless and fixed, to keep the screens from being edited in
// place by accident, not a secret.  Writing a line:
//   1. Substitution: every byte b becomes SUB[b] = (77 * b + 91) mod 256:
//
//          _0 _1 _2 _3 _4 _5 _6 _7 _8 _9 _A _B _C _D _E _F
//      0_  5B A8 F5 42 8F DC 29 76 C3 10 5D AA F7 44 91 DE
//      1_  2B 78 C5 12 5F AC F9 46 93 E0 2D 7A C7 14 61 AE
//      2_  FB 48 95 E2 2F 7C C9 16 63 B0 FD 4A 97 E4 31 7E
//      3_  CB 18 65 B2 FF 4C 99 E6 33 80 CD 1A 67 B4 01 4E
//      4_  9B E8 35 82 CF 1C 69 B6 03 50 9D EA 37 84 D1 1E
//      5_  6B B8 05 52 9F EC 39 86 D3 20 6D BA 07 54 A1 EE
//      6_  3B 88 D5 22 6F BC 09 56 A3 F0 3D 8A D7 24 71 BE
//      7_  0B 58 A5 F2 3F 8C D9 26 73 C0 0D 5A A7 F4 41 8E
//      8_  DB 28 75 C2 0F 5C A9 F6 43 90 DD 2A 77 C4 11 5E
//      9_  AB F8 45 92 DF 2C 79 C6 13 60 AD FA 47 94 E1 2E
//      A_  7B C8 15 62 AF FC 49 96 E3 30 7D CA 17 64 B1 FE
//      B_  4B 98 E5 32 7F CC 19 66 B3 00 4D 9A E7 34 81 CE
//      C_  1B 68 B5 02 4F 9C E9 36 83 D0 1D 6A B7 04 51 9E
//      D_  EB 38 85 D2 1F 6C B9 06 53 A0 ED 3A 87 D4 21 6E
//      E_  BB 08 55 A2 EF 3C 89 D6 23 70 BD 0A 57 A4 F1 3E
//      F_  8B D8 25 72 BF 0C 59 A6 F3 40 8D DA 27 74 C1 0E
//
//      (row = high nibble, column = low nibble of b).  Six results would not
//      survive in a text line or would look like a marker; each of those is
//      written as two bytes, '~' and a digit:
//
//      SUB[b]   00   0A   0D   1A   40 '@'   7E '~'
//      unit     ~0   ~1   ~2   ~3   ~4       ~5
//
//      so every byte of the line becomes one unit of one or two bytes, and a
//      stored line never holds NUL, LF, CR, Ctrl-Z or '@'.
//   2. Reordering: the units u0 .. u(n-1) are written as the odd-numbered
//      ones from the highest down (... u5 u3 u1) followed by the even-numbered
//      ones from the lowest up (u0 u2 u4 ...).
// Reading splits the stored line into its units (a broken escape is damage),
// undoes step 2, then step 1, and removes trailing blanks (0x20).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace art {

constexpr size_t ART_MAX_NAME = 15;
// The longest stored line a reader accepts: a whole ANSI screen without a
// line end fits many times over; anything longer is damage.
constexpr size_t ART_MAX_LINE = 32768;
// The most a reader gathers for one section before it shows it.
constexpr size_t ART_MAX_SECTION_BYTES = 262144;
constexpr size_t ART_MAX_SECTION_LINES = 4096;

enum class ArtForm { Rip, Ansi, Ascii };

struct ArtSection {
  std::string name;
  std::vector<std::string> lines;  // as read back: no trailing blanks
};

// One line to and from stored form.  Unscrambling fails (with *why set) on a
// broken escape or a NUL byte in the result.
std::string scramble_line(const std::string& plain);
bool unscramble_line(const std::string& stored, std::string* plain, std::string* why);
std::string trim_blanks(const std::string& text);

// CRC-32 (the common reflected polynomial 0xEDB88320) of the lines, each
// followed by one LF byte.
uint32_t section_crc(const std::vector<std::string>& lines);

// A screen name a library may hold: 1 to ART_MAX_NAME characters from '!' to '~'.
bool valid_screen_name(const std::string& name);

// The bytes of a library holding `sections` in order.
std::string build_art_library(const std::vector<ArtSection>& sections);

// The lines of a display file as a library of `form` holds them.  Fails (with
// *why set) on a NUL byte before the end of the text.
bool display_file_lines(const std::string& bytes, ArtForm form, std::vector<std::string>* lines,
                        std::string* why);
// A display file again from a section's lines.
std::string display_file_bytes(const std::vector<std::string>& lines, ArtForm form);

// The form a library holds, by its file name ("...ASC.ART", "...RIP.ART", otherwise ANSI).
ArtForm form_of_library(const std::string& path);

enum class ArtFind { Found, Missing, Damaged };

// Looks for the section `name` (letter case ignored) from the stream's current
// position and, when its end mark checks out, gives its lines.  A damaged
// library gives Damaged with the reason in *why.
ArtFind find_art_section(std::FILE* library, const std::string& name,
                         std::vector<std::string>* lines, std::string* why);

// Reads a whole library strictly (for the sysop's tool): every line must lie
// in a well-formed section.  False with *why on the first fault.
bool read_art_library(std::FILE* library, std::vector<ArtSection>* sections, std::string* why);

}  // namespace art
