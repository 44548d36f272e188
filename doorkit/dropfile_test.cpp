/*
 * Builds drop file texts in memory and checks what the parser makes of them, then checks the
 * search for a file and the reading of it on disk. The small builders at the top each fill in one
 * format and leave only the varied lines to the caller. Their texts feed two tables, one of files
 * that must parse to given values and one of files that must be refused, and each table runs
 * through a single parameterized test body. The tests after the tables cover line splitting, name
 * cleaning, search order and reading by path, the last two in a temporary directory.
 */
#include "doorkit/dropfile.h"

#include <gtest/gtest.h>

#include "doorkit/test_util.h"

namespace {

using kit::CommType;
using kit::DropFormat;
using kit::DropInfo;

// Puts `end` after every line, the last one included, so a caller can append more lines or a
// Ctrl-Z directly to the result.
std::string lines_of(std::initializer_list<const char*> lines, const char* end = "\r\n") {
  std::string text;
  for (const char* l : lines) text += std::string(l) + end;
  return text;
}

std::string door32(const char* comm, const char* handle, const char* minutes, const char* emulation,
                   const char* node, const char* end = "\r\n") {
  return lines_of({comm, handle, "38400", "Mystic 1.12", "7", "Jane Doe", "JD", "30", minutes,
                   emulation, node},
                  end);
}

std::string door_sys(const char* port, const char* seconds, const char* minutes, const char* graphics,
                     bool long_form = true) {
  std::vector<std::string> l(long_form ? 52 : 31, "");
  l[0] = port; l[1] = "38400"; l[3] = "3"; l[9] = "Bob Smith"; l[14] = "50";
  l[17] = seconds; l[18] = minutes; l[19] = graphics; l[20] = "24";
  if (long_form) { l[34] = "Sam Sysop"; l[35] = "Bobby"; }
  std::string text;
  for (auto& s : l) text += s + "\r\n";
  return text;
}

// The format has no line for the node, so rows built from this text expect node 0. The last name
// is an argument so that a row can pass "NLN" and expect the first name alone.
std::string dorinfo(const char* port, const char* graphics, const char* minutes, const char* last = "SMITH") {
  return lines_of({"The Zarlo BBS", "SAM", "SYSOP", port, "2400 BAUD,N,8,1", "0", "ALICE", last,
                   "Springfield", graphics, "20", minutes, "-1"});
}

// The rows fill this by position, so the order of the fields matters: swapping two of the bools
// would still compile and quietly change what each row expects. A `socket_fd` of -1 means that no
// handle is expected.
struct GoodCase {
  const char* what;
  DropFormat format;
  std::string text;
  CommType comm;
  int socket_fd;
  const char* name;
  int node;
  int seconds;
  bool ansi, avatar, rip;
};

class DropFileGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(DropFileGood, Parses) {
  const GoodCase& c = GetParam();
  DropInfo info;
  std::string error;
  // Stops here on a refusal, since the fields compared below would then say nothing about the row.
  ASSERT_TRUE(kit::parse_drop_file(c.format, c.text, &info, &error)) << c.what << ": " << error;
  EXPECT_EQ(info.comm, c.comm) << c.what;
  EXPECT_EQ(info.socket_fd, c.socket_fd) << c.what;
  EXPECT_EQ(info.real_name, c.name) << c.what;
  EXPECT_EQ(info.node, c.node) << c.what;
  EXPECT_EQ(info.seconds_left, c.seconds) << c.what;
  EXPECT_EQ(info.ansi, c.ansi) << c.what;
  EXPECT_EQ(info.avatar, c.avatar) << c.what;
  EXPECT_EQ(info.rip, c.rip) << c.what;
}

// Minutes become seconds and are held to DROP_MAX_SECONDS: 45 gives 2700, but 32699 would give
// 1961940 and ends as 86400. In DOOR.SYS the seconds line wins, 1234 over 20 minutes, and junk
// there falls back to the minutes, 20 giving 1200. The five-line DoorWay row is passed as DoorSys,
// so the parser itself has to tell the short form apart. Test names carry the row index, so a row
// added in the middle renumbers those after it; `what` identifies a row in the messages.
INSTANTIATE_TEST_SUITE_P(
    Table, DropFileGood,
    ::testing::Values(
        GoodCase{"door32 socket", DropFormat::Door32, door32("2", "5", "45", "1", "3"),
                 CommType::Socket, 5, "Jane Doe", 3, 45 * 60, true, false, false},
        GoodCase{"door32 local", DropFormat::Door32, door32("0", "0", "10", "0", "1"),
                 CommType::Local, -1, "Jane Doe", 1, 600, false, false, false},
        GoodCase{"door32 serial, LF only", DropFormat::Door32, door32("1", "1", "10", "2", "2", "\n"),
                 CommType::Serial, -1, "Jane Doe", 2, 600, false, true, false},
        GoodCase{"door32 socket -1 (no handle)", DropFormat::Door32, door32("2", "-1", "10", "3", "4"),
                 CommType::Socket, -1, "Jane Doe", 4, 600, true, false, true},
        GoodCase{"door32 unlimited time clamped", DropFormat::Door32, door32("2", "5", "32699", "1", "1"),
                 CommType::Socket, 5, "Jane Doe", 1, kit::DROP_MAX_SECONDS, true, false, false},
        GoodCase{"door32 absurd time clamped", DropFormat::Door32,
                 door32("2", "5", "99999999999999999999", "1", "1"), CommType::Socket, 5, "Jane Doe", 1,
                 kit::DROP_MAX_SECONDS, true, false, false},
        GoodCase{"door32 negative time is unlimited", DropFormat::Door32, door32("2", "5", "-1", "1", "1"),
                 CommType::Socket, 5, "Jane Doe", 1, kit::DROP_MAX_SECONDS, true, false, false},
        GoodCase{"door32 huge negative time is unlimited", DropFormat::Door32,
                 door32("2", "5", "-688888888888888888", "1", "1"), CommType::Socket, 5, "Jane Doe", 1,
                 kit::DROP_MAX_SECONDS, true, false, false},
        GoodCase{"door32 no node line, junk emulation", DropFormat::Door32,
                 lines_of({"2", "6", "38400", "X", "1", "Jane Doe", "JD", "10", "15", "zz"}),
                 CommType::Socket, 6, "Jane Doe", 0, 900, false, false, false},
        GoodCase{"door32 with Ctrl-Z and extra lines", DropFormat::Door32,
                 door32("0", "0", "10", "1", "2") + "extra\r\n\x1a" + "garbage\r\n", CommType::Local, -1,
                 "Jane Doe", 2, 600, true, false, false},
        GoodCase{"door.sys local, seconds preferred", DropFormat::DoorSys, door_sys("COM0:", "1234", "20", "GR"),
                 CommType::Local, -1, "Bob Smith", 3, 1234, true, false, false},
        GoodCase{"door.sys serial, junk seconds use minutes", DropFormat::DoorSys,
                 door_sys("COM1:", "lots", "20", "NG"), CommType::Serial, -1, "Bob Smith", 3, 1200, false,
                 false, false},
        GoodCase{"door.sys 31 lines, RIP", DropFormat::DoorSys, door_sys("COM2", "600", "10", "RIP", false),
                 CommType::Serial, -1, "Bob Smith", 3, 600, true, false, true},
        GoodCase{"doorway short door.sys", DropFormat::DoorSys, lines_of({"Carl Caller", "1", "2400", "25", "G"}),
                 CommType::Serial, -1, "Carl Caller", 0, 1500, true, false, false},
        GoodCase{"dorinfo local COM0", DropFormat::Dorinfo, dorinfo("COM0", "1", "30"), CommType::Local, -1,
                 "ALICE SMITH", 0, 1800, true, false, false},
        GoodCase{"dorinfo bare 0 is local, NLN dropped", DropFormat::Dorinfo, dorinfo("0", "0", "30", "NLN"),
                 CommType::Local, -1, "ALICE", 0, 1800, false, false, false},
        GoodCase{"dorinfo serial", DropFormat::Dorinfo, dorinfo("COM2", "2", "5"), CommType::Serial, -1,
                 "ALICE SMITH", 0, 300, true, false, false}));

struct BadCase {
  const char* what;
  DropFormat format;
  std::string text;
};

class DropFileBad : public ::testing::TestWithParam<BadCase> {};

// Both checks run even if the first fails. `error` starts empty, so text in it must come from the
// parser; the wording is left open.
TEST_P(DropFileBad, IsRefusedWithAReason) {
  const BadCase& c = GetParam();
  DropInfo info;
  std::string error;
  EXPECT_FALSE(kit::parse_drop_file(c.format, c.text, &info, &error)) << c.what;
  EXPECT_FALSE(error.empty()) << c.what;
}

// In the Ctrl-Z row a complete file follows the mark, yet only the lines "2" and "5" count, so the
// cut has to come before the lines are counted. The binary row gives its length, 5, because a
// string built from the literal alone would end at the zero byte after two characters.
INSTANTIATE_TEST_SUITE_P(
    Table, DropFileBad,
    ::testing::Values(
        BadCase{"empty", DropFormat::Door32, ""},
        BadCase{"only Ctrl-Z", DropFormat::Door32, "\x1a"},
        BadCase{"door32 missing lines", DropFormat::Door32, lines_of({"2", "5", "38400"})},
        BadCase{"door32 junk comm type", DropFormat::Door32, door32("telnet", "5", "10", "1", "1")},
        BadCase{"door32 junk time", DropFormat::Door32, door32("2", "5", "soon", "1", "1")},
        BadCase{"door32 no name", DropFormat::Door32,
                lines_of({"2", "5", "1", "X", "1", "", "", "1", "10", "1", "1"})},
        BadCase{"door32 Ctrl-Z cuts it short", DropFormat::Door32, "2\r\n5\r\n\x1a" + door32("2", "5", "1", "1", "1")},
        BadCase{"door.sys cut at 10 lines", DropFormat::DoorSys,
                lines_of({"COM1:", "1", "8", "1", "N", "Y", "N", "N", "N", "Bob"})},
        BadCase{"door.sys junk times", DropFormat::DoorSys, door_sys("COM1:", "x", "y", "GR")},
        BadCase{"dorinfo missing lines", DropFormat::Dorinfo, lines_of({"BBS", "SAM", "SYSOP", "COM1"})},
        BadCase{"dorinfo junk minutes", DropFormat::Dorinfo, dorinfo("COM1", "1", "many")},
        BadCase{"binary junk", DropFormat::DoorSys, std::string("\xff\xfe\x00\x01\x02", 5)}));

TEST(DropFileLines, CutsAtCtrlZAndStripsCrAndBlanks) {
  auto lines = kit::drop_file_lines("  a \r\nb\n\r\n\x1azzz");
  // Must stop on a wrong count, or the indexing below could read past the end. The third element
  // is the blank line that has its own CR LF; the Ctrl-Z after it adds no fourth.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2], "");
}

// Only the escape byte goes; the printable "[2J" behind it stays in the name, harmless without its
// lead byte.
TEST(DropFileNames, ControlCodesInANameAreDropped) {
  DropInfo info;
  std::string error;
  std::string text = door32("2", "5", "10", "1", "1");
  text.replace(text.find("Jane Doe"), 8, "Ja\x1b[2Jne");
  ASSERT_TRUE(kit::parse_drop_file(DropFormat::Door32, text, &info, &error)) << error;
  EXPECT_EQ(info.real_name, "Ja[2Jne");
}

// Files are added from the least preferred to the most, and the earlier ones stay in place, so
// each new answer proves precedence and not mere presence.
TEST(DropFileFind, FindsNamesWithoutRegardToCaseInOrder) {
  kit_test::TempDir dir;
  EXPECT_EQ(kit::find_drop_file(dir.path(), 1), "");
  dir.write("Dorinfo3.Def", dorinfo("COM1", "1", "30"));
  EXPECT_EQ(kit::find_drop_file(dir.path(), 3), dir.file("Dorinfo3.Def"));
  // Node 2 has no file of its own and there is no DORINFO1.DEF to fall back on; the file of node 3
  // must not be handed out instead.
  EXPECT_EQ(kit::find_drop_file(dir.path(), 2), "");
  dir.write("door.sys", door_sys("COM1:", "60", "1", "GR"));
  EXPECT_EQ(kit::find_drop_file(dir.path(), 3), dir.file("door.sys"));
  dir.write("door32.sys", door32("0", "0", "10", "1", "1"));
  EXPECT_EQ(kit::find_drop_file(dir.path(), 3), dir.file("door32.sys"));
}

TEST(DropFileRead, ReadsAFileByPathOrDirectoryAndTakesTheDorinfoNode) {
  kit_test::TempDir dir;
  dir.write("DORINFO5.DEF", dorinfo("COM1", "1", "30"));
  DropInfo info;
  std::string used, error;
  ASSERT_TRUE(kit::read_drop_file(dir.path(), 5, &info, &used, &error)) << error;
  EXPECT_EQ(used, dir.file("DORINFO5.DEF"));
  // The text holds no node, so the 5 must come from outside it: here the file name and the
  // argument agree.
  EXPECT_EQ(info.node, 5);
  EXPECT_EQ(info.system_name, "The Zarlo BBS");
  EXPECT_EQ(info.sysop_name, "SAM SYSOP");

  // A file under another name is recognised by its content.
  std::string other = dir.write("caller.drop", door32("2", "9", "10", "1", "4", "\n"));
  ASSERT_TRUE(kit::read_drop_file(other, 0, &info, &used, &error)) << error;
  // `info` still held the DORINFO result of the read above, so the format and the handle also show
  // that a second read replaces old values.
  EXPECT_EQ(info.format, DropFormat::Door32);
  EXPECT_EQ(info.socket_fd, 9);

  // Neither a missing directory nor a missing file may succeed, even though DORINFO5.DEF still
  // lies in the directory that would hold NOPE.SYS.
  EXPECT_FALSE(kit::read_drop_file(dir.file("missing/"), 1, &info, &used, &error));
  EXPECT_FALSE(kit::read_drop_file(dir.file("NOPE.SYS"), 1, &info, &used, &error));
}

}  // namespace
