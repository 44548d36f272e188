/*
 * Tests the line splitter and the file reader separately. A parameterised table feeds single lines
 * to parse_config_line, while the file tests write a real file into a temporary directory and
 * collect what read_config_file passes to its callback. The collected lines are copies, because
 * the reader reuses the object it hands out.
 */
#include "doorkit/config_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "doorkit/test_util.h"

namespace {

struct LineCase {
  const char* line;
  bool useful;
  const char* keyword;
  const char* value;
};

class ConfigLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConfigLineTable, Splits) {
  const LineCase& c = GetParam();
  kit::ConfigLine out;
  ASSERT_EQ(kit::parse_config_line(c.line, &out), c.useful) << c.line;
  // A line without a keyword returns before the output is touched, so there is nothing more to
  // compare.
  if (!c.useful) return;
  EXPECT_EQ(out.keyword, c.keyword) << c.line;
  EXPECT_EQ(out.value, c.value) << c.line;
}

// The last row has a keyword of 36 characters; 26 letters and 6 digits make the 32 that are kept,
// so it ends in 5 and the value is still v.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigLineTable,
    ::testing::Values(
        LineCase{"SysopName Sam Sysop", true, "SYSOPNAME", "Sam Sysop"},
        LineCase{" \t league\tZRL  \t ", true, "LEAGUE", "ZRL"},
        LineCase{"MaxGames 5   ", true, "MAXGAMES", "5"},
        LineCase{"Crash Yes ; send crash", true, "CRASH", "Yes"},
        LineCase{"Hold ;Yes", true, "HOLD", ""},
        LineCase{"DisableLogging", true, "DISABLELOGGING", ""},
        LineCase{";DisableLogging", false, "", ""},
        LineCase{"   ; a comment", false, "", ""},
        LineCase{"", false, "", ""},
        LineCase{" \t ", false, "", ""},
        LineCase{"Length 30\r", true, "LENGTH", "30"},
        LineCase{"InboundDir /var/in/ dir", true, "INBOUNDDIR", "/var/in/ dir"},
        LineCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 v", true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "v"}));

TEST(ConfigFile, HandsEveryUsefulLineInOrder) {
  kit_test::TempDir dir;
  // LEAGUE appears twice on purpose: the reader neither merges nor replaces repeated keywords, so
  // the callback sees both in file order.
  std::string path = dir.write("QEL_ZR.CFG",
                               "SysopName Sam\n; comment\n\nLeague ZRL\r\nLEAGUE ABC\nDisableLogging\n"
                               ";DisableLogging\nTotalNodes 4");  // no final line end
  std::vector<std::pair<std::string, std::string>> seen;
  ASSERT_TRUE(kit::read_config_file(path, [&](const kit::ConfigLine& l) { seen.emplace_back(l.keyword, l.value); }));
  std::vector<std::pair<std::string, std::string>> want = {
      {"SYSOPNAME", "Sam"}, {"LEAGUE", "ZRL"}, {"LEAGUE", "ABC"}, {"DISABLELOGGING", ""}, {"TOTALNODES", "4"}};
  EXPECT_EQ(seen, want);
}

TEST(ConfigFile, MissingFileCallsNothing) {
  kit_test::TempDir dir;
  int calls = 0;
  EXPECT_FALSE(kit::read_config_file(dir.file("NONE.CFG"), [&](const kit::ConfigLine&) { ++calls; }));
  EXPECT_FALSE(kit::read_config_file("", [&](const kit::ConfigLine&) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST(ConfigFile, AnOverlongLineIsCutNotOverflowed) {
  kit_test::TempDir dir;
  // The keyword and its blank use 11 of the 1024 bytes kept, which leaves 1013 for the value. The
  // line after it shows that reading recovers at the next newline.
  std::string huge = "NetMailDir " + std::string(100000, 'x') + "\nLength 7\n";
  std::string path = dir.write("QEL_ZR.CFG", huge);
  std::vector<kit::ConfigLine> seen;
  ASSERT_TRUE(kit::read_config_file(path, [&](const kit::ConfigLine& l) { seen.push_back(l); }));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].keyword, "NETMAILDIR");
  EXPECT_LE(seen[0].value.size(), kit::CONFIG_LINE_MAX);
  EXPECT_EQ(seen[1].keyword, "LENGTH");
  EXPECT_EQ(seen[1].value, "7");
}

TEST(ConfigYesNo, AnyCase) {
  EXPECT_EQ(kit::config_yes_no("YES"), 1);
  EXPECT_EQ(kit::config_yes_no("no"), 0);
  EXPECT_EQ(kit::config_yes_no("maybe"), -1);
}

}  // namespace
