/*
 * Checks the art library code from single stored lines up to whole libraries. The line tests put
 * text through scramble_line and unscramble_line; the library tests build an image with
 * build_art_library, open it through MemoryStream and read it back with find_art_section or
 * read_art_library. Damage cases start mostly from a good image that is cut, altered or spliced,
 * and both readers must refuse them with a reason. The last tests cover how display files are
 * split into lines and how library and screen names are judged.
 */
#include "screens/art_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace art {
namespace {

// A library image as a stream, the way the game and the tool read one.
struct MemoryStream {
  // The stream is opened on the member copy, not on the argument, so a temporary string may be
  // passed in: the bytes live as long as the stream does.
  explicit MemoryStream(const std::string& bytes) : data(bytes) {
    file = plat::memory_stream(data);
  }
  // The struct must not be copied: a copy would hold the same FILE pointer and close it a second
  // time.
  ~MemoryStream() {
    if (file) std::fclose(file);
  }
  std::string data;
  std::FILE* file;
};

// NUL is left out because a line holding one is refused on reading. The counter is an int, since
// an unsigned char would wrap before reaching 256 and the loop would not end.
std::string all_bytes_but_nul() {
  std::string s;
  for (int b = 1; b < 256; ++b) s += (char)b;
  return s;
}

TEST(ArtLineTest, RoundTripOfEveryLength) {
  std::string bytes = all_bytes_but_nul() + "x";
  for (size_t n = 0; n <= bytes.size(); ++n) {
    // Takes the last n bytes, so n runs from the empty line to all 256 bytes (255 values and the
    // "x"). Length 1 is "x", length 2 is FF and "x", and so on.
    std::string plain = bytes.substr(bytes.size() - n);
    std::string stored = scramble_line(plain), back, why;
    ASSERT_TRUE(unscramble_line(stored, &back, &why)) << n << ": " << why;
    EXPECT_EQ(back, plain) << n;
  }
}

TEST(ArtLineTest, StoredLinesHoldNoLineBreaksNoNulAndNeverStartAMarker) {
  std::string plain = all_bytes_but_nul() + "\r\n@#@#\x1a";
  std::string stored = scramble_line(plain);
  // The length 5 is given because the literal starts with a NUL, which would otherwise make the
  // string empty. With no '@' anywhere in a stored line, content can't be taken for an "@#"
  // marker.
  for (char c : std::string("\0\n\r\x1a@", 5)) EXPECT_EQ(stored.find(c), std::string::npos) << (int)c;
  EXPECT_NE(stored, plain);
}

TEST(ArtLineTest, SubstitutionAndReorderFollowTheDocumentedTable) {
  // "AB": the table's row 4 gives E8 for 'A' and 35 for 'B'; the units
  // u0=E8 u1=35 are written odd first: 35 E8.
  EXPECT_EQ(scramble_line("AB"), std::string("\x35\xE8"));
  // 'r' (0x72) substitutes to A5, 0x28 '(' to 63; "(r(" gives u1 then u0 u2.
  EXPECT_EQ(scramble_line("(r("), std::string("\xA5\x63\x63"));
  // A blank becomes FB; a byte whose substitute is '@' (0xF9) becomes "~4".
  EXPECT_EQ(scramble_line(" "), std::string("\xFB"));
  EXPECT_EQ(scramble_line("\xF9"), std::string("~4"));
}

TEST(ArtLineTest, DamagedStoredLinesAreRefused) {
  struct Case {
    std::string stored;
    const char* what;
  } cases[] = {
      {"abc~", "escape at the end"},
      {"a~9b", "unknown escape code"},
      {std::string("a\rb"), "a carriage return"},
      {std::string("a@b"), "an at sign"},
      {"[", "a NUL byte after undoing the substitution"},
  };
  for (const auto& c : cases) {
    std::string plain, why;
    EXPECT_FALSE(unscramble_line(c.stored, &plain, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(ArtLibraryTest, BuildAndFindRoundTrip) {
  std::vector<ArtSection> sections = {
      {"QEL_6", {"\x1b[1;36m\xdb\xdb Scores \xdb\xdb\r\n", "", "last line   "}},
      {"QEL_ZR_1", {"one", "two"}},
  };
  std::string image = build_art_library(sections);
  // Names are found in any mix of case, and the second section is reached only by passing over the
  // first.
  for (const char* wanted : {"qel_6", "QEL_ZR_1", "Qel_Zr_1"}) {
    MemoryStream s(image);
    std::vector<std::string> lines;
    std::string why;
    ASSERT_EQ(find_art_section(s.file, wanted, &lines, &why), ArtFind::Found) << wanted << why;
    if (std::string(wanted) == "qel_6") {
      // The blanks ending "last line   " are gone after the round trip, while the empty line
      // between the two others is kept as a line of its own.
      std::vector<std::string> expected = {"\x1b[1;36m\xdb\xdb Scores \xdb\xdb\r\n", "", "last line"};
      EXPECT_EQ(lines, expected);
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    }
  }
  MemoryStream s(image);
  std::vector<std::string> lines;
  std::string why;
  EXPECT_EQ(find_art_section(s.file, "QEL_7", &lines, &why), ArtFind::Missing);

  MemoryStream whole(image);
  std::vector<ArtSection> back;
  ASSERT_TRUE(read_art_library(whole.file, &back, &why)) << why;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "QEL_ZR_1");
  EXPECT_EQ(back[0].lines[2], "last line");
}

TEST(ArtLibraryTest, EmptyNamesAndEndMarksNeverMatch) {
  // The image begins with a marker without a name and one whose name is three blanks, so a lookup
  // of "" or " " would have something to hit if blank names were compared.
  std::string image = "@#\r\n@#" + scramble_line("   ") + "\r\n" +
                      build_art_library({{"X", {"x"}}});
  for (const char* wanted : {"", " ", " END 1"}) {
    MemoryStream s(image);
    std::vector<std::string> lines;
    std::string why;
    EXPECT_EQ(find_art_section(s.file, wanted, &lines, &why), ArtFind::Missing) << wanted;
  }
}

TEST(ArtLibraryTest, LoneLineFeedsAndBlankLinesAreRead) {
  std::string image = build_art_library({{"QEL_3", {"a", "b"}}});
  std::string lf;
  // Dropping every CR leaves LF as the only line end. No content is lost by it, since stored lines
  // hold no CR themselves.
  for (char c : image)
    if (c != '\r') lf += c;
  // Blank lines ahead of the first marker must be passed over, not taken for content or damage.
  lf = "\n\n" + lf;
  MemoryStream s(lf);
  std::vector<std::string> lines;
  std::string why;
  EXPECT_EQ(find_art_section(s.file, "QEL_3", &lines, &why), ArtFind::Found) << why;
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

TEST(ArtLibraryTest, DamagedLibrariesAreReportedNotShown) {
  std::string good = build_art_library({{"QEL_6", {"first line", "second line", "third"}}});
  // Stored lines hold no '@', so the last "@#" is the start of the end mark, and cutting there
  // leaves all three content lines whole.
  size_t last_line = good.rfind("@#");
  std::string flipped = good;
  // The first CRLF ends the name line: 2 past it is the first byte of the content line, 3 past it
  // the second, which is the one changed.
  flipped[good.find("\r\n") + 3] ^= 0x01;  // one byte of the first content line
  std::string spliced = good.substr(0, last_line) + build_art_library({{"QEL_7", {"x"}}});
  struct Case {
    std::string image;
    const char* what;
  } cases[] = {
      {good.substr(0, last_line), "cut before the end mark"},
      {good.substr(0, good.size() - 5), "cut inside the end mark"},
      {good.substr(0, good.find("\r\n") + 6), "cut inside a content line"},
      {flipped, "one byte changed"},
      {spliced, "the next screen starts where the end mark should be"},
      {"@#" + scramble_line("QEL_6") + "\r\n" + std::string(ART_MAX_LINE + 10, 'a'),
       "a line past the length limit"},
      {"@#" + scramble_line("QEL_6") + "\r\nab~\r\n", "a broken escape"},
      {"@#" + scramble_line("QEL_6") + "\r\n@#~9\r\n", "a broken end mark"},
  };
  for (const auto& c : cases) {
    MemoryStream s(c.image);
    std::vector<std::string> lines;
    std::string why;
    // Damage must be told apart from Missing: the section was found by name but can't be shown.
    EXPECT_EQ(find_art_section(s.file, "QEL_6", &lines, &why), ArtFind::Damaged) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    MemoryStream whole(c.image);
    std::vector<ArtSection> sections;
    EXPECT_FALSE(read_art_library(whole.file, &sections, &why)) << c.what;
  }
}

TEST(ArtLibraryTest, GarbageNeverCrashes) {
  // Bytes of every value in a fixed pseudo-random order, with marker lines
  // sprinkled in; the reader must end with an answer, whatever it is.
  uint32_t x = 12345;
  for (int round = 0; round < 50; ++round) {
    std::string image;
    for (int i = 0; i < 2000; ++i) {
      // Unsigned arithmetic wraps at 32 bits, so each run sees the same bytes. The byte is taken
      // from bit 16 up, as the lowest bits of such a generator repeat after very few steps.
      x = x * 1103515245u + 12345u;
      unsigned char b = (unsigned char)(x >> 16);
      // Seven of the 256 byte values are multiples of 37 (0, 37, up to 222), which gives about 55
      // markers in 2000 bytes.
      if (b % 37 == 0) image += "\n@#";
      image += (char)b;
    }
    MemoryStream s(image);
    std::vector<std::string> lines;
    std::string why;
    ArtFind r = find_art_section(s.file, "QEL_6", &lines, &why);
    EXPECT_TRUE(r == ArtFind::Missing || r == ArtFind::Damaged || r == ArtFind::Found);
    MemoryStream whole(image);
    std::vector<ArtSection> sections;
    read_art_library(whole.file, &sections, &why);
  }
}

TEST(ArtLibraryTest, TooLargeSectionIsRefused) {
  // One line over the limit. build_art_library still makes the image; it is the reader that
  // refuses it, as Damaged and not as a shortened section.
  std::vector<std::string> lines(ART_MAX_SECTION_LINES + 1, "x");
  std::string image = build_art_library({{"BIG", lines}});
  MemoryStream s(image);
  std::vector<std::string> got;
  std::string why;
  EXPECT_EQ(find_art_section(s.file, "BIG", &got, &why), ArtFind::Damaged);
}

TEST(DisplayFileTest, LinesByForm) {
  std::string file = "\x1b[2Jtop\r\nmiddle\nend\x1a" "SAUCE00 junk\r\n";
  std::vector<std::string> lines;
  std::string why;
  ASSERT_TRUE(display_file_lines(file, ArtForm::Ansi, &lines, &why));
  // A lone LF becomes CRLF, the 1A byte ends the text so that what follows is dropped, and a last
  // line without a line end stays without one.
  EXPECT_EQ(lines, (std::vector<std::string>{"\x1b[2Jtop\r\n", "middle\r\n", "end"}));
  ASSERT_TRUE(display_file_lines(file, ArtForm::Ascii, &lines, &why));
  EXPECT_EQ(lines, (std::vector<std::string>{"\x1b[2Jtop", "middle", "end"}));
  // The plain form stores no line ends, so writing puts CRLF after each line, and "end" gains one
  // it did not have in the file.
  EXPECT_EQ(display_file_bytes(lines, ArtForm::Ascii), "\x1b[2Jtop\r\nmiddle\r\nend\r\n");
  EXPECT_FALSE(display_file_lines(std::string("a\0b", 3), ArtForm::Ansi, &lines, &why));
}

TEST(DisplayFileTest, FormOfLibraryAndNames) {
  EXPECT_EQ(form_of_library("/x/QEL_ASC.ART"), ArtForm::Ascii);
  EXPECT_EQ(form_of_library("qel_asc.art"), ArtForm::Ascii);
  EXPECT_EQ(form_of_library("QEL_RIP.ART"), ArtForm::Rip);
  EXPECT_EQ(form_of_library("QEL_ANS.ART"), ArtForm::Ansi);
  EXPECT_TRUE(valid_screen_name("QEL_ZR_1"));
  EXPECT_TRUE(valid_screen_name("ABCDEFGHIJKLMNO"));
  // Sixteen characters, one more than the longest name allowed.
  EXPECT_FALSE(valid_screen_name("ABCDEFGHIJKLMNOP"));
  EXPECT_FALSE(valid_screen_name(""));
  EXPECT_FALSE(valid_screen_name("A B"));
}

}  // namespace
}  // namespace art
