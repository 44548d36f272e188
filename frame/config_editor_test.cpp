/*
 * Drives the configuration editor from outside: each test prepares a configuration file, feeds a
 * string of keys through the in-memory link, and then looks at the output sent and at the file
 * left behind. The fixture's run() does the feeding and turns an editor still waiting when the
 * keys give out into a flag, so a key string has to go all the way through leaving and the save
 * question. The kit's settings live in the global od_control, which the fixture redirects and puts
 * back. Some tests also pass the saved lines to the game's own key reader, to show that both sides
 * agree on the format.
 */
#include "frame/config_editor.h"

#include <gtest/gtest.h>

#include <cctype>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "core/game_config.h"
#include "tests/harness/harness.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". An empty text to look for would match at each position.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A line counts when its '\n' is there: "a\nb" gives just "a". The line counts in the tests
// therefore also notice a last line that lost its ending. A '\r' before the '\n' stays in the line
// and would make a comparison fail.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Fixture that points the kit at files in its own game directory. Tests change dir.config and call
// write_config() before run(); a test that calls run() several times goes on with the file the
// previous run left.
class ConfigEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before the first change, because od_control is global: without the copy the file
    // names and handlers set here would leak into the tests that follow.
    saved_ = od_control;
    od_control.config_file = dir.file("QEL_ZR.CFG");
    od_control.log_file = dir.file("QEL1.LOG");
    od_control.logging_enabled = true;
    od_control.config_key_handler = nullptr;
    od_control.before_exit = nullptr;
  }
  void TearDown() override {
    od_test_end();
    od_control = saved_;
  }
  // Runs the editor with the keys typed in; the output it sent.
  std::string run(const std::string& keys, bool ansi = false) {
    od_test_begin(ansi);
    od_test_feed_keys(keys);
    // Cleared on each call since tests loop over run(). The result in `kept` is not cleared: when
    // the keys run out the assignment is skipped and it still holds the earlier value, so check
    // ran_out before trusting it.
    ran_out = false;
    try {
      kept = config_editor();
    } catch (const OdExitCalled&) {
      ran_out = true;  // the editor was still waiting for keys
    }
    // Reached after the exception as well, so a test can still print what the editor had sent
    // before it ran out of keys. The link stays open until TearDown.
    return od_test_take_output();
  }
  std::string config() const { return dir.read_file("QEL_ZR.CFG"); }
  // Counts from 1, as the file's line positions are spoken of; n must be at least 1. Past the end
  // it gives "", so an expected "" cannot tell a missing line from an empty one.
  std::string config_line(int n) const {
    std::vector<std::string> lines = lines_of(config());
    return n <= static_cast<int>(lines.size()) ? lines[n - 1] : "";
  }

  harness::GameDir dir;
  bool ran_out = false;
  bool kept = false;  // config_editor's result
  OdControl saved_;
};

TEST_F(ConfigEditorTest, EnterOrYAtTheSaveQuestionSavesAndNLeavesTheFileUntouched) {
  struct Case {
    const char* answer;
    bool saved;
  };
  const Case cases[] = {{"\r", true}, {"Y", true}, {"y", true}, {"N", false}, {"n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Written afresh for each answer, because a case that saved leaves the new name in the file
    // and the next comparison would start from that.
    dir.write_config();
    const std::string before = config();
    // B opens the name entry, the first Enter ends it, Q leaves the menu, and the last key answers
    // the save question.
    run(std::string("BNew Name BBS\rQ") + c.answer);
    EXPECT_FALSE(ran_out);
    if (c.saved) {
      EXPECT_EQ("SystemName New Name BBS", config_line(2));
      EXPECT_EQ(15u, lines_of(config()).size());
    } else {
      EXPECT_EQ(before, config());
    }
  }
}

TEST_F(ConfigEditorTest, AFileSavedWithoutChangesComesBackByteForByte) {
  // Empty values ("League ") included: each line keeps its own setting.
  dir.config.league = "";
  // The values here differ from the defaults the editor shows without a file (00, C:/FD/NETMAIL/,
  // Crash No, logging on), so a line that fell back to its default would break the comparison.
  dir.config.netmail_dir = "";
  dir.config.crash = true;
  dir.config.logging = false;
  dir.write_config();
  const std::string before = config();
  run("Q\r");
  EXPECT_EQ(before, config());
}

TEST_F(ConfigEditorTest, TheKitsOwnSettingsAfterTheFifteenLinesSurviveASave) {
  dir.write_config();
  const std::string kit_lines = "InactivityTimeout 120\nbinkleyoutbound  /srv/ftn/outbound\nUTF8 Yes\n";
  dir.write_file("QEL_ZR.CFG", config() + kit_lines);
  std::string out = run("EQ\r");  // logging off, saved
  EXPECT_NE(std::string::npos, out.find("[N] binkd Outbound (no netmail):  /srv/ftn/outbound")) << out;
  EXPECT_EQ("DisableLogging", config_line(10));
  EXPECT_EQ("BinkleyOutbound /srv/ftn/outbound", config_line(16)) << "the editor's own item, first";
  EXPECT_EQ("InactivityTimeout 120", config_line(17));
  EXPECT_EQ("UTF8 Yes", config_line(18));
  EXPECT_EQ(18u, lines_of(config()).size());
}

TEST_F(ConfigEditorTest, DirectoriesGetTheirClosingSeparator) {
  struct Case {
    const char* keys;
    int line;
    const char* expected;
  };
  const Case cases[] = {
      {"D/srv/bbs/node1\r", 4, "BBSDir /srv/bbs/node1/"},
      {"D/srv/bbs/node1/\r", 4, "BBSDir /srv/bbs/node1/"},
      {"DC:\\DOORS\\\r", 4, "BBSDir C:\\DOORS\\"},
      {"Kinbound\r", 14, "InboundDir inbound/"},
      {"L/var/spool/ftn/netmail\r", 9, "NetMailDir /var/spool/ftn/netmail/"},
      {"L\r", 9, "NetMailDir /"},
      // binkd's outbound is kept after the fifteen lines; empty, it is off.
      {"N/srv/ftn/outbound\r", 16, "BinkleyOutbound /srv/ftn/outbound/"},
      {"N\r", 16, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    run(std::string(c.keys) + "Q\r");
    EXPECT_EQ(c.expected, config_line(c.line));
  }
}

TEST_F(ConfigEditorTest, TogglingLoggingTwiceRestoresTheSettingRead) {
  for (bool logging : {true, false}) {
    SCOPED_TRACE(logging);
    dir.config.logging = logging;
    dir.write_config();
    const std::string line10 = logging ? ";DisableLogging" : "DisableLogging";
    std::string out = run("EEQ\r");
    EXPECT_EQ(line10, config_line(10));
    // This run reads the file the two toggles saved, so a single toggle must now give the opposite
    // of the starting setting.
    run("EQ\r");
    EXPECT_EQ(logging ? "DisableLogging" : ";DisableLogging", config_line(10));
  }
}

TEST_F(ConfigEditorTest, InputsStopAtTheirLimits) {
  // Each entry drops what it does not take and stops at its length: the league after 3 characters,
  // the address after 15, and the number fields skip letters, so 3x27675 becomes 32767 after five
  // digits. 0012x3 stays 0012: four digits, leading zeros kept.
  run("IABCDE\rJ1:234/567.8901234567\rG12a34567\rH3x27675\rF0012x3\rQ\r");
  EXPECT_EQ("League ABC", config_line(7));
  EXPECT_EQ("ThisBBSAddress 1:234/567.89012", config_line(8));
  EXPECT_EQ("MaxGames 1234", config_line(5));
  EXPECT_EQ("Length 32767", config_line(6));
  EXPECT_EQ("TotalNodes 0012", config_line(15));
  const std::string long_name(100, 'n');
  run("A" + long_name + "\rB" + long_name + "\rQ\r");
  EXPECT_EQ("SysopName " + std::string(80, 'n'), config_line(1));
  EXPECT_EQ("SystemName " + std::string(80, 'n'), config_line(2));
  run("I\rQ\r");  // an empty entry is allowed
  EXPECT_EQ("League ", config_line(7));
}

TEST_F(ConfigEditorTest, TheAdvancedMenuTogglesTheNetmailOptions) {
  dir.config.crash = false;
  dir.config.hold = true;
  dir.config.erase_on_send = false;
  dir.write_config();
  // M opens the submenu, A, B and C flip one option each, the first Q returns to the main menu,
  // the second leaves it, and Enter saves.
  std::string out = run("MABCQQ\r");
  EXPECT_EQ("Crash Yes", config_line(11));
  EXPECT_EQ("Hold No", config_line(12));
  EXPECT_EQ("EraseOnSend Yes", config_line(13));
  char line[80];
  // The label is padded to 35 columns. "No" is the value read from the file, shown before C flips
  // it, so this also checks that the submenu starts from the stored setting.
  std::snprintf(line, sizeof line, "  [C] %-35sNo\n\r", "Erase Messages After Sending: ");
  EXPECT_NE(std::string::npos, out.find(line)) << out;
  EXPECT_NE(std::string::npos, out.find("[Q] Quit Back to Main Configuration\n\r\n\r"));
}

TEST_F(ConfigEditorTest, WithoutAFileTheDefaultsAreShownAndASaveCreatesIt) {
  dir.remove("QEL_ZR.CFG");
  std::string out = run("Q\r");
  EXPECT_NE(std::string::npos, out.find("[A] SysOp Name:                   No Name\n\r"));
  EXPECT_NE(std::string::npos, out.find("[I] Inter-BBS League ID:          00\n\r"));
  EXPECT_EQ(
      "SysopName No Name\nSystemName No Board\nZarloReserved 0\nBBSDir C:/BBS/\nMaxGames 5\n"
      "Length 0\nLeague 00\nThisBBSAddress 1:1/0\nNetMailDir C:/FD/NETMAIL/\n;DisableLogging\n"
      "Crash No\nHold No\nEraseOnSend Yes\nInboundDir C:/FD/inbound/\nTotalNodes 1\n",
      config());
}

TEST_F(ConfigEditorTest, TheMainMenuOnAPlainTerminal) {
  // Longer than the menu's directory column: the expected text stops after 40 characters, at
  // ".../name/that". Empty directories are padded with blanks in the same column, whereas an empty
  // league or address prints nothing.
  dir.config.bbs_dir = "/srv/bbs/a/very/long/directory/name/that/goes/on/and/on/";
  dir.write_config();
  std::string out = run("QN");
  // The file holds no MoveDelay line, so the 300 beside P is the value shown when the setting is
  // absent.
  const std::string expected =
      "                    Tournament Zarlo V1.10 Configuration\n\r" + std::string(79, '-') +
      "\n\r"
      "  [A] SysOp Name:                   The Sysop\n\r"
      "  [B] BBS Name:                     Zarlo Test BBS\n\r"
      "  [D] Dropfile Directory:           /srv/bbs/a/very/long/directory/name/that\n\r"
      "  [E] Use Logging:                  Yes\n\r"
      "  [F] Total Nodes:                  1\n\r"
      "  [G] Maximum Games per Day:        5\n\r"
      "  [H] Tournament Length:            30\n\r"
      "  [I] Inter-BBS League ID:          \n\r"
      "  [J] NetMail Address:              \n\r"
      "  [K] Inbound File Directory:                                               \n\r"
      "  [L] NetMail Directory (*.MSG):                                            \n\r"
      "  [M] Advanced Inter-BBS Options\n\r"
      "  [N] binkd Outbound (no netmail):                                          \n\r"
      "  [P] Piece Move Delay (ms):        300\n\r"
      "  [Q] Quit Configuration\n\r"
      "Press the key corresponding to the option of your choice: \n\r"
      "Save any changes (Y/n)? ";
  EXPECT_NE(std::string::npos, out.find(expected)) << out;
}

TEST_F(ConfigEditorTest, KeysOutsideTheMenuAreNotTaken) {
  // C, O, Z and 1 have no menu entry. Had one of them been acted on, the menu would have been
  // drawn again and its last line counted twice.
  std::string out = run("COZ1Q\r");
  EXPECT_EQ(1u, count_of(out, "Quit Configuration"));
  EXPECT_EQ(1u, count_of(out, "Save any changes"));
  EXPECT_FALSE(ran_out);
}

TEST_F(ConfigEditorTest, AHandWrittenFileInAnotherOrderLandsOnTheWrongItemsAndIsSavedInTheFixedOrder) {
  dir.write_file("QEL_ZR.CFG",
                 "MaxGames 7\r\nSystemName Elsewhere BBS\r\nLeague 042\r\nSysopName Jane\r\n");
  std::string out = run("Q\r");
  EXPECT_NE(std::string::npos, out.find("[A] SysOp Name:                   7\n\r"));
  EXPECT_NE(std::string::npos, out.find("[D] Dropfile Directory:           Jane"));
  EXPECT_NE(std::string::npos, out.find("[G] Maximum Games per Day:        5\n\r"));  // not in the file
  std::vector<std::string> lines = lines_of(config());
  ASSERT_EQ(15u, lines.size());
  EXPECT_EQ("SysopName 7", lines[0]);
  EXPECT_EQ("SystemName Elsewhere BBS", lines[1]);
  EXPECT_EQ("League 042", lines[2]);  // the third line is kept as it stood
  // No closing separator here: it is added to a directory typed in the editor, not to one read
  // from the file.
  EXPECT_EQ("BBSDir Jane", lines[3]);
  EXPECT_EQ("MaxGames 5", lines[4]);
}

TEST_F(ConfigEditorTest, AFileTheEditorWroteIsReadBackByTheKitIntoTheSameValues) {
  run("BRound Trip BBS\rG9\rH45\rI042\rJ1:2/3\rL/var/netmail\rKin\rN/srv/ftn/outbound\rEMABQQ\r");
  // Emptied so that the values checked below can come from nowhere but the file the kit is about
  // to read.
  run_site().config = GameConfig{};
  od_test_begin(true);
  od_control.config_key_handler = [](const char* k, const char* v) { game_config_key(run_site().config, k, v); };
  // The name is blanked and logging switched on, the opposite of what the file says, so that both
  // checks fail if od_init() does not read those lines.
  od_control.system_name[0] = '\0';
  od_control.logging_enabled = true;
  od_init();
  EXPECT_STREQ("Round Trip BBS", od_control.system_name);
  EXPECT_STREQ("The Sysop", od_control.sysop_name);
  EXPECT_FALSE(od_control.logging_enabled);
  EXPECT_EQ(9, run_site().config.max_games);
  EXPECT_EQ(45, run_site().config.length);
  EXPECT_STREQ("042", run_site().config.league);
  EXPECT_STREQ("1:2/3", run_site().config.this_bbs_address);
  EXPECT_STREQ("/var/netmail/", run_site().config.netmail_dir);
  EXPECT_STREQ("in/", run_site().config.inbound_dir);
  EXPECT_STREQ("/srv/ftn/outbound/", run_site().config.binkley_outbound);
  EXPECT_EQ(1, run_site().config.crash);
  EXPECT_EQ(1, run_site().config.hold);
  EXPECT_EQ(1, run_site().config.total_nodes);
  // run_site() is shared by the whole program and TearDown restores od_control alone, so the test
  // has to clear this itself.
  run_site().config = GameConfig{};
}

TEST_F(ConfigEditorTest, InputIsBoxedOnAGraphicsTerminal) {
  std::string out = run("ANew Sysop\rDdoors\rQN", true);
  harness::CallerScreen screen;
  // Replays the CP437 bytes as a caller's terminal would. last_screen_with() then picks the latest
  // screen holding a text, which is how a box that has since been replaced by the menu can still
  // be examined.
  screen.feed_cp437(out);
  const harness::ScreenSnapshot* shot = screen.last_screen_with("Enter the SysOp Name: New Sysop");
  ASSERT_NE(nullptr, shot) << screen.dump();
  // row_text() is searched from 0 while cell() counts from 1: offset 4 is column 5, the box's left
  // edge. The prompt starts at column 7 and is 22 characters long with its blank, so the entry
  // begins at column 29, the cell checked for white.
  EXPECT_EQ(4u, shot->row_text(14).find("│ Enter the SysOp Name: New Sysop")) << shot->dump();
  EXPECT_EQ(U'┌', shot->cell(12, 5).ch);
  EXPECT_EQ(U'╝', shot->cell(16, 75).ch);
  EXPECT_EQ(11, shot->cell(14, 7).fg);   // bright cyan prompt
  EXPECT_EQ(15, shot->cell(14, 29).fg);  // bright white entry
  shot = screen.last_screen_with("Enter the Directory to your drop files:");
  ASSERT_NE(nullptr, shot);
  // This prompt is followed by its entry on the next row, 15, inside the same kind of box.
  EXPECT_EQ(4u, shot->row_text(15).find("│ doors")) << shot->dump();
  EXPECT_EQ(U'─', shot->cell(2, 1).ch);  // the rule
  EXPECT_EQ(4, shot->cell(2, 1).fg);     // dark red
  EXPECT_EQ("SysopName The Sysop", config_line(1)) << "N left the file as it was";
}

// MoveDelay stands among the lines after the fifteen: P changes its line
// there or adds one, an empty answer keeps it, and the board's reader
// takes what the editor wrote.
TEST_F(ConfigEditorTest, PSetsTheMoveDelayAfterTheFifteenLines) {
  struct Case {
    const char* extra;  // the lines after the fifteen before the edit
    const char* typed;
    const char* after;
  };
  // An existing line is changed where it stands, whatever the case of its keyword; a missing one
  // is added. 9999 is brought down to 2000 rather than refused, unlike the limits on games, length
  // and nodes.
  const Case cases[] = {
      {"", "150", "MoveDelay 150\n"},
      {"UTF8 Yes\nmovedelay 50\n", "0", "UTF8 Yes\nMoveDelay 0\n"},
      {"MoveDelay 50\n", "", "MoveDelay 50\n"},
      {"", "9999", "MoveDelay 2000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dir.write_config();
    dir.write_file("QEL_ZR.CFG", config() + c.extra);
    std::string out = run(std::string("P") + c.typed + "\rQY");
    EXPECT_FALSE(ran_out);
    const std::vector<std::string> lines = lines_of(config());
    ASSERT_GE(lines.size(), 15u);
    std::string after;
    for (size_t i = 15; i < lines.size(); ++i) after += lines[i] + "\n";
    EXPECT_EQ(c.after, after);
    run_site().config = GameConfig{};
    for (size_t i = 15; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const size_t blank = line.find(' ');
      std::string keyword = line.substr(0, blank);
      // The keyword is handed over in capitals. The cast to unsigned char is needed because
      // toupper() is undefined for negative values, which a plain char may hold.
      for (char& ch : keyword) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      game_config_key(run_site().config, keyword.c_str(), blank == std::string::npos ? "" : line.c_str() + blank + 1);
    }
    // Compares the number the game's reader arrived at with the one the menu displayed, so the
    // editor and the reader must agree on what the saved line means.
    const std::string shown = std::to_string(run_site().config.move_delay_ms);
    EXPECT_NE(std::string::npos, out.find("[P] Piece Move Delay (ms):        " + shown)) << out;
    run_site().config = GameConfig{};
  }
}

TEST_F(ConfigEditorTest, ASaveThatFailsIsReportedAndKeepsTheSysopInTheEditor) {
  dir.remove("QEL_ZR.CFG");
  dir.make_dir("QEL_ZR.CFG");  // no file can take its place
  // The first Enter after Q tries the save, the blank dismisses the error message, and then the
  // second Q with N leaves without trying again.
  std::string out = run("BKept BBS\rQ\r QN");
  EXPECT_FALSE(ran_out);
  EXPECT_NE(std::string::npos, out.find("Unable to save the configuration file"));
  EXPECT_EQ(3u, count_of(out, "Quit Configuration"));  // B, the failed save, the end
  EXPECT_NE(std::string::npos, out.find("[B] BBS Name:                     Kept BBS"));
  EXPECT_NE(std::string::npos, dir.log(1).find("Unable to save configuration file " + dir.file("QEL_ZR.CFG") +
                                               ": Is a directory"));
  EXPECT_NE(std::string::npos, out.find("Is a directory"));
  EXPECT_TRUE(dir.is_directory("QEL_ZR.CFG"));
  // A failed save must not leave a half-finished .NEW file beside the configuration.
  EXPECT_FALSE(dir.exists("QEL_ZR.CFG.NEW"));
  EXPECT_FALSE(kept) << "the sysop left with his changes unsaved: CONFIG ends as a failure";
}

// Each answer is checked as the key handler will read the value; one it
// would clamp, cut or refuse is not kept, and the sysop is told why.  An
// empty answer to a number keeps the number.
TEST_F(ConfigEditorTest, AnswersAreCheckedAsTheFileReaderChecksThem) {
  // The limit is checked after the closing separator is added. Cut to 125 characters the entry is
  // stored as 126 and fits; in full it would become 128, one more than the 127 kept.
  const std::string long_dir = "/" + std::string(126, 'd');  // 127 with the slash, 128 with the closing one
  // The rows sit on both sides of each limit: 32767 days and 255 nodes are taken, 32768 and 256
  // are refused and leave the 30 and 4 from the file.
  struct Case {
    const char* what;
    std::string keys;  // after the item's letter, Enter included
    int line;
    std::string stored;
    const char* refusal;  // nullptr: taken
  } cases[] = {
      {"no games a day typed", "G\r", 5, "MaxGames 7", nullptr},
      {"no length typed", "H\r", 6, "Length 30", nullptr},
      {"no nodes typed", "F\r", 15, "TotalNodes 4", nullptr},
      {"games a day", "G12\r", 5, "MaxGames 12", nullptr},
      {"the longest tournament", "H32767\r", 6, "Length 32767", nullptr},
      {"a longer one", "H32768\r", 6, "Length 30", "it is more than 32767 days"},
      {"the most nodes", "F255\r", 15, "TotalNodes 255", nullptr},
      {"more nodes", "F256\r", 15, "TotalNodes 4", "it is more than 255 nodes"},
      {"a league of letters and digits", "IZr9\r", 7, "League Zr9", nullptr},
      {"a league with a slash", "Ia/b\r", 7, "League 042", "a League ID may hold only letters and digits"},
      {"a league with a blank", "Ia b\r", 7, "League 042", "letters and digits"},
      {"a league with a dot", "I..\r", 7, "League 042", "letters and digits"},
      {"no league", "I\r", 7, "League ", nullptr},
      {"a netmail directory that fits", "L" + long_dir.substr(0, 125) + "\r", 9,
       "NetMailDir " + long_dir.substr(0, 125) + "/", nullptr},
      {"one the closing slash makes too long", "L" + long_dir + "\r", 9, "NetMailDir /var/netmail/",
       "it is longer than the 127 characters the game keeps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rewritten for each case, so a refused answer must show exactly these values again and not
    // something an earlier case stored.
    dir.write_file("QEL_ZR.CFG", "SysopName S\nSystemName B\nZarloReserved 0\nBBSDir /bbs/\nMaxGames 7\nLength 30\n"
                                 "League 042\nThisBBSAddress 1:2/3\nNetMailDir /var/netmail/\n;DisableLogging\n"
                                 "Crash No\nHold No\nEraseOnSend Yes\nInboundDir /in/\nTotalNodes 4\n");
    // Emptied so that a refusal found in the log belongs to this case.
    dir.write_file("QEL1.LOG", "");
    // A refusal waits for a key before the menu comes back.
    std::string out = run(c.keys.substr(0, 1) + c.keys.substr(1) + (c.refusal ? " " : "") + "Q\r");
    EXPECT_FALSE(ran_out);
    EXPECT_EQ(c.stored, config_line(c.line));
    if (c.refusal) {
      EXPECT_NE(std::string::npos, out.find("Not taken: ")) << out;
      EXPECT_NE(std::string::npos, out.find(c.refusal)) << out;
      EXPECT_NE(std::string::npos, dir.log(1).find(c.refusal));
    } else {
      EXPECT_EQ(std::string::npos, out.find("Not taken")) << out;
    }
  }
  // What the editor keeps, the kit reads back as it stands.
  run_site().config = GameConfig{};
  for (const std::string& line : lines_of(config())) {
    size_t blank = line.find(' ');
    // A line without a blank, such as ;DisableLogging, carries no value to check.
    if (blank == std::string::npos) continue;
    std::string keyword = line.substr(0, blank), value = line.substr(blank + 1);
    // An empty text means the reader has no objection to the value. The file checked is the one
    // the last case saved.
    EXPECT_EQ("", config_value_problem(keyword.c_str(), value.c_str())) << line;
  }
}

}  // namespace
