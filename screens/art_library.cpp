// Art library lines in and out of stored form, and the section reader.  The
// reader never trusts the file: every line is length-checked before it is
// kept, every escape is checked, and a section is only handed out when its
// end mark's line count and CRC agree with what was read.
#include "screens/art_library.h"

#include <array>
#include <cctype>
#include <cstring>

#include "core/text.h"

namespace art {
namespace {

constexpr unsigned char ESCAPE = '~';
// The position in this table is the digit written after '~', so the order is part of the file
// format: 0x40 is at index 4 and is stored as "~4". Reordering it would make existing libraries
// unreadable.
constexpr unsigned char ESCAPED[6] = {0x00, 0x0A, 0x0D, 0x1A, 0x40, 0x7E};
// The leading blank keeps an end mark apart from a screen name, since valid_screen_name accepts
// nothing below '!'.
constexpr const char* END_MARK = " END ";

constexpr std::array<unsigned char, 256> make_sub() {
  std::array<unsigned char, 256> t{};
  // 77 is odd and so shares no factor with 256, which gives every byte a different result and
  // makes the table reversible. For 0x20: 77 * 32 + 91 = 2555, and its low byte is 0xFB.
  for (int b = 0; b < 256; ++b) t[b] = (unsigned char)((77 * b + 91) & 0xFF);
  return t;
}
constexpr std::array<unsigned char, 256> make_unsub() {
  std::array<unsigned char, 256> t{};
  auto sub = make_sub();
  for (int b = 0; b < 256; ++b) t[sub[b]] = (unsigned char)b;
  return t;
}
constexpr auto SUB = make_sub();
constexpr auto UNSUB = make_unsub();
static_assert(SUB[0x20] == 0xFB && SUB[0xFF] == 0x0E && UNSUB[0x5B] == 0x00);

int escape_index(unsigned char stored) {
  for (int i = 0; i < 6; ++i)
    if (ESCAPED[i] == stored) return i;
  return -1;
}

// Content can't be taken for a marker, because a stored line holds '@' only as "~4".
bool is_marker(const std::string& line) { return line.size() >= 2 && line[0] == '@' && line[1] == '#'; }

// Despite the name, this compares whole strings: the lengths must be equal, so a mere prefix does
// not match.
bool starts_with_nocase_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i])) return false;
  return true;
}

// Reads raw stored lines: CR LF or LF ended, empty ones skipped, overlong ones refused.
class LineReader {
 public:
  explicit LineReader(std::FILE* f) : f_(f) {}
  // 1 a line, 0 end of file, -1 damage (*why set).
  int next(std::string* line, std::string* why) {
    for (;;) {
      line->clear();
      // An int, so that EOF stays distinct from the byte 0xFF.
      int c;
      bool any = false;
      while ((c = std::fgetc(f_)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Tested before the byte is added, so a line of exactly ART_MAX_LINE bytes passes. A CR
        // before the line end counts towards the limit.
        if (line->size() >= ART_MAX_LINE) {
          *why = "a line longer than " + std::to_string(ART_MAX_LINE) + " bytes";
          return -1;
        }
        line->push_back((char)c);
      }
      // Tells the end of the file from an empty line: both leave the buffer empty, but only an
      // empty line has read a byte.
      if (!any) return 0;
      if (!line->empty() && line->back() == '\r') line->pop_back();
      if (!line->empty()) return 1;
      if (c == EOF) return 0;
    }
  }

 private:
  std::FILE* f_;
};

bool decode_marker_name(const std::string& line, std::string* name, std::string* why) {
  // The prefix "@#" is not scrambled and has to come off first. The trim that follows touches only
  // the end, so the leading blank of an end mark survives.
  if (!unscramble_line(line.substr(2), name, why)) return false;
  *name = trim_blanks(*name);
  return true;
}

std::string hex8(uint32_t v) {
  char b[9];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

std::string end_mark_text(const std::vector<std::string>& lines) {
  // A section without lines gives " END 0 00000000", as the CRC of no bytes is 0.
  return std::string(END_MARK) + std::to_string(lines.size()) + " " + hex8(section_crc(lines));
}

// Reads the content of the section whose marker was just read, up to and
// including its end mark, and checks the mark.
bool read_section_body(LineReader& reader, const std::string& name, std::vector<std::string>* lines,
                       std::string* why) {
  lines->clear();
  size_t bytes = 0;
  std::string stored, plain;
  for (;;) {
    int r = reader.next(&stored, why);
    if (r < 0) return false;
    if (r == 0) {
      *why = "screen " + name + " ends without its end mark (the library is cut short)";
      return false;
    }
    if (is_marker(stored)) {
      std::string mark;
      if (!decode_marker_name(stored, &mark, why)) return false;
      // Any other marker here means that a new section began before this one was closed.
      if (mark.compare(0, strlen(END_MARK), END_MARK) != 0) {
        *why = "screen " + name + " has no end mark";
        return false;
      }
      // The expected mark is rebuilt and compared as text, so the count, the CRC, the spacing and
      // the upper-case hex digits all have to agree.
      if (mark != end_mark_text(*lines)) {
        *why = "screen " + name + " does not match its end mark (damaged lines)";
        return false;
      }
      return true;
    }
    if (!unscramble_line(stored, &plain, why)) {
      *why = "screen " + name + ": " + *why;
      return false;
    }
    // The CRC was taken over trimmed lines, so trimming must come before the line is kept. It also
    // turns the single blank that stands for an empty line back into an empty one.
    plain = trim_blanks(plain);
    bytes += plain.size();
    // Checked before the line is added, so exactly ART_MAX_SECTION_LINES lines or
    // ART_MAX_SECTION_BYTES bytes are still accepted.
    if (lines->size() >= ART_MAX_SECTION_LINES || bytes > ART_MAX_SECTION_BYTES) {
      *why = "screen " + name + " is larger than a screen can be";
      return false;
    }
    lines->push_back(plain);
  }
}

}  // namespace

std::string scramble_line(const std::string& plain) {
  // An escape pair is held as one unit so that the reordering below cannot separate '~' from its
  // digit.
  std::vector<std::string> units;
  units.reserve(plain.size());
  for (unsigned char b : plain) {
    unsigned char s = SUB[b];
    int e = escape_index(s);
    if (e < 0) units.emplace_back(1, (char)s);
    else units.push_back(std::string{(char)ESCAPE, (char)('0' + e)});
  }
  std::string out;
  size_t n = units.size();
  // With five units this writes u3 u1, and the next loop adds u0 u2 u4. The index runs one above
  // the unit it takes, so the unsigned counter stops at 0 without wrapping, also for lines of no
  // or one unit.
  for (size_t i = (n % 2 == 0 ? n : n - 1); i >= 2; i -= 2) out += units[i - 1];
  for (size_t i = 0; i < n; i += 2) out += units[i];
  return out;
}

bool unscramble_line(const std::string& stored, std::string* plain, std::string* why) {
  std::vector<unsigned char> units;  // the substituted bytes, escapes undone
  units.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    unsigned char c = (unsigned char)stored[i];
    if (c == ESCAPE) {
      if (i + 1 >= stored.size() || stored[i + 1] < '0' || stored[i + 1] > '5') {
        *why = "a broken escape in a stored line";
        return false;
      }
      // The increment steps over the digit, so the loop goes on after the whole pair.
      units.push_back(ESCAPED[stored[++i] - '0']);
      continue;
    }
    if (escape_index(c) >= 0) {
      *why = "a byte that a stored line never holds";
      return false;
    }
    units.push_back(c);
  }
  size_t n = units.size(), odd = n / 2;
  plain->assign(n, '\0');
  // The first `odd` units are u(2*odd-1) down to u1, the rest u0, u2, ...
  for (size_t k = 0; k < odd; ++k) (*plain)[2 * (odd - k) - 1] = (char)UNSUB[units[k]];
  for (size_t k = odd; k < n; ++k) (*plain)[2 * (k - odd)] = (char)UNSUB[units[k]];
  if (plain->find('\0') != std::string::npos) {
    *why = "a NUL byte in a stored line";
    return false;
  }
  return true;
}

std::string trim_blanks(const std::string& text) {
  // Only blanks at the very end go. An ANSI or RIP line that ends in CR LF therefore keeps the
  // blanks before it.
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

uint32_t section_crc(const std::vector<std::string>& lines) {
  uint32_t crc = 0xFFFFFFFFu;
  auto add = [&crc](unsigned char b) {
    crc ^= b;
    // Subtracting the low bit from 0 gives a mask of all ones or all zeros, which applies the
    // polynomial only when that bit is set.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  };
  for (const auto& line : lines) {
    for (unsigned char b : line) add(b);
    // The LF makes line boundaries count: "ab" as one line and "a", "b" as two give different
    // input to the CRC.
    add('\n');
  }
  return ~crc;
}

bool valid_screen_name(const std::string& name) {
  if (name.empty() || name.size() > ART_MAX_NAME) return false;
  for (unsigned char c : name)
    if (c < '!' || c > '~') return false;
  return true;
}

std::string build_art_library(const std::vector<ArtSection>& sections) {
  std::string out;
  for (const auto& section : sections) {
    // Collects the trimmed lines, because the end mark must describe what a reader gets back and
    // not what was passed in.
    std::vector<std::string> kept;
    out += "@#" + scramble_line(section.name) + "\r\n";
    for (const auto& line : section.lines) {
      std::string text = trim_blanks(line);
      kept.push_back(text);
      out += scramble_line(text.empty() ? std::string(" ") : text) + "\r\n";
    }
    out += "@#" + scramble_line(end_mark_text(kept)) + "\r\n";
  }
  return out;
}

bool display_file_lines(const std::string& bytes, ArtForm form, std::vector<std::string>* lines,
                        std::string* why) {
  lines->clear();
  // The cut comes before the NUL test, so NUL bytes after the first Ctrl-Z do no harm. Without a
  // Ctrl-Z the whole text is kept.
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  if (text.find('\0') != std::string::npos) {
    *why = "it holds a NUL byte";
    return false;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? text.size() : lf + 1;
    bool ended = lf != std::string::npos;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without a line end gets none here, so display_file_bytes can give it back
    // unended. In plain text that difference is lost, as every line gets CR LF on the way out.
    if (form != ArtForm::Ascii && ended) line += "\r\n";
    lines->push_back(line);
  }
  return true;
}

std::string display_file_bytes(const std::vector<std::string>& lines, ArtForm form) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    if (form == ArtForm::Ascii) out += "\r\n";
  }
  return out;
}

ArtForm form_of_library(const std::string& path) {
  const std::string name = upper(path);
  auto ends = [&name](const char* tail) {
    size_t n = strlen(tail);
    // The size test must come first, or the unsigned subtraction would wrap for a path shorter
    // than the tail.
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  if (ends("ASC.ART")) return ArtForm::Ascii;
  if (ends("RIP.ART")) return ArtForm::Rip;
  return ArtForm::Ansi;
}

ArtFind find_art_section(std::FILE* library, const std::string& name,
                         std::vector<std::string>* lines, std::string* why) {
  LineReader reader(library);
  std::string stored, found;
  for (;;) {
    int r = reader.next(&stored, why);
    if (r < 0) return ArtFind::Damaged;
    if (r == 0) return ArtFind::Missing;
    // Content of other sections is passed over without being decoded, so damage there goes
    // unreported as long as the line length is within the limit.
    if (!is_marker(stored)) continue;
    if (!decode_marker_name(stored, &found, why)) return ArtFind::Damaged;
    if (found.empty() || found[0] == ' ' || !starts_with_nocase_equal(found, name)) continue;
    // The first section with the name decides the result; a later one of the same name is not
    // reached, even if this one is damaged.
    return read_section_body(reader, found, lines, why) ? ArtFind::Found : ArtFind::Damaged;
  }
}

bool read_art_library(std::FILE* library, std::vector<ArtSection>* sections, std::string* why) {
  sections->clear();
  LineReader reader(library);
  std::string stored, name;
  for (;;) {
    int r = reader.next(&stored, why);
    if (r < 0) return false;
    // The end of the file is a success only here, between sections; inside a section
    // read_section_body reports it as damage.
    if (r == 0) return true;
    if (!is_marker(stored)) {
      *why = "a line outside any screen";
      return false;
    }
    if (!decode_marker_name(stored, &name, why)) return false;
    // This also refuses an end mark with no section before it, since its name begins with a blank.
    if (!valid_screen_name(name)) {
      *why = "a screen name that is not valid";
      return false;
    }
    ArtSection section{name, {}};
    // On failure the sections completed earlier remain in *sections, so the caller has to go by
    // the return value.
    if (!read_section_body(reader, name, &section.lines, why)) return false;
    sections->push_back(std::move(section));
  }
}

}  // namespace art
