/*
 * Checks the scoreboard pages on two levels. The plain tests call html_text, iso_date_time and
 * render_scoreboard_html directly with values made by hand and compare the text that comes back.
 * The HtmlScoreboardJob tests run whole bulletin jobs through make_top15_bulletins in a game
 * directory and look at the files, the captured output and the log left behind. Those tests work
 * on the program-wide run_site, run_job and od_control, so the fixture sets the values they start
 * from and puts the log file name back afterwards.
 */
#include "league/scoreboard_html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/bbs_ranking.h"
#include "league/league_jobs.h"
#include "records/records_test_support.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace {

using records_test::count_of;
using records_test::node;
using records_test::player;

// The width counts bytes read, not characters written: three < at width 2 give two references,
// eight characters in all. The input is raw text, so an &amp; already in it is escaped once more.
// The string with a NUL inside is built with its length of 8, so that the bytes after the NUL are
// really there to be left out.
TEST(HtmlText, MarkupCharactersControlBytesAndWidth) {
  struct Case {
    std::string bytes;
    size_t width;
    std::string html;
  } cases[] = {
      {"Plain Name 42", 4096, "Plain Name 42"},
      {"<script>alert(1)</script>", 4096, "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=y>", 4096, "&quot;&gt;&lt;img src=x onerror=y&gt;"},
      {"it's", 4096, "it&#39;s"},
      {"&amp;", 4096, "&amp;amp;"},
      {"Esc\033[31mRed\x07\x7f", 4096, "Esc [31mRed  "},
      {"Tab\tCR\rLF\n", 4096, "Tab CR LF "},
      {std::string("Cut\0Here", 8), 4096, "Cut"},
      {"Twenty-one characters", 6, "Twenty"},
      {"<<<", 2, "&lt;&lt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.html, html_text(c.bytes.c_str(), c.width)) << c.bytes;
  EXPECT_EQ("", html_text(nullptr));
}

// Every byte above 127 is its CP437 character (the code page as IBM drew it).
TEST(HtmlText, Cp437BytesAboveAsciiBecomeTheirUnicodeCharacters) {
  // Entry 0 is byte 128, and the remark after each row is the hex value of its first byte: 0x82 is
  // entry 2, U+00E9.
  const char32_t kCodePoints[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
  };
  // No code point in the table lies below U+0080 or above U+FFFF, so the two and three byte forms
  // are enough. U+00E9 gives C3 A9, U+2554 gives E2 95 94.
  auto utf8 = [](char32_t c) {
    std::string s;
    if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
    } else {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
  };
  for (int byte = 128; byte < 256; ++byte) {
    char text[2] = {static_cast<char>(byte), 0};
    EXPECT_EQ(utf8(kCodePoints[byte - 128]), html_text(text)) << byte;
  }
  // The expected bytes are spelled out here, which checks the table and the utf8 helper against
  // something independent of both.
  EXPECT_EQ("Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x96\x88", html_text("Caf\x82 \xC9\xCD\xDB"));
}

// The last flag and the sign of length pick the sentence. An ended tournament with a set length
// shows that length, 30, and not the day 31 it stood at; one ended by a reset shows the day, and
// of the -5 only the sign counts.
TEST(ScoreboardPage, TournamentLineOfEachSet) {
  struct Case {
    bool last;
    int day, length;
    const char* line;
  } cases[] = {
      {false, 3, 30, "Day <b>3</b> of <b>30</b>."},
      {false, 12, 0, "Day <b>12</b>; this tournament has no set end."},
      {true, 31, 30, "Ended after <b>30</b> days."},
      {true, 9, -5, "Ended by a reset on day <b>9</b>."},
  };
  for (const Case& c : cases) {
    Scoreboard b;
    b.last = c.last;
    b.day = c.day;
    b.length = c.length;
    EXPECT_NE(std::string::npos, render_scoreboard_html(b).find(std::string("id=\"tournament\">") + c.line))
        << c.line;
  }
}

TEST(ScoreboardPage, LeagueSectionsOnlyInALeagueAndTheLinkToTheOtherSet) {
  Scoreboard b;
  b.title = "Tournament Zarlo V1.10";
  b.players = {{"Alice", "Home", 100, 2}};
  std::string alone = render_scoreboard_html(b);
  EXPECT_EQ(std::string::npos, alone.find("id=\"bbss\""));
  EXPECT_EQ(std::string::npos, alone.find("id=\"routes\""));
  EXPECT_NE(std::string::npos, alone.find("without a league"));
  EXPECT_NE(std::string::npos, alone.find("No tournament has ended here yet."));
  EXPECT_EQ(std::string::npos, alone.find("<a "));
  EXPECT_EQ(std::string::npos, alone.find("<p></p>"));  // a BBS without a name gets no empty line
  b.league = true;
  b.link_other_set = true;
  b.bbss = {{"Home", 1, 100}};
  // One route in each state. The -3725 seconds divide into -1 hour and, from the remaining -125,
  // -2 minutes, both cut toward zero, hence -01:-02 below; the 5 seconds left over are not shown.
  b.routes = {{1, "Home", RouteState::ThisBbs, "", "", "1.10", 0},
              {2, "Away", RouteState::Heard, "12/20/26", "10:11:12", "1.10", -3725},
              {3, "Far", RouteState::NeverHeard, "", "", "", 0}};
  std::string league = render_scoreboard_html(b);
  EXPECT_NE(std::string::npos, league.find("id=\"bbss\""));
  EXPECT_NE(std::string::npos, league.find("<td class=\"n time\">-01:-02</td>"));  // a clock ahead of ours
  EXPECT_NE(std::string::npos, league.find("<td>No data available</td>"));
  EXPECT_NE(std::string::npos, league.find("<a href=\"LST15.HTM\">"));
  b.last = true;
  EXPECT_NE(std::string::npos, render_scoreboard_html(b).find("<a href=\"TOP15.HTM\">"));
}

// Two players on two boards, Bob richer than Alice, so that the order of both rankings is known:
// Bob comes first, and Second Board with an average of 300 stands ahead of BBS 1 with 100.
class HtmlScoreboardJob : public records_test::GameDir {
 protected:
  void SetUp() override {
    GameDir::SetUp();
    saved_log_ = od_control.log_file;
    od_control.log_file = dir_ + "QEL1.LOG";
    od_control.logging_enabled = true;
    run_site().bbs_number = 1;
    // BBS 1 is this one. Its listed name is there so that a test can tell whether a page used it
    // instead of the BBS's own.
    run_site().netmail.nodes = {node(1, "Listed One"), node(2, "Second Board")};
    PlayerRecord bob = player("Bob", 300, 2);
    bob.games_won = 4;
    write_players({player("Alice", 100, 1), bob});
    write_day(3);
    run_site().config.length = 10;
  }
  void TearDown() override {
    // The jobs leave the ranked BBS list in program-wide memory; it is freed here so that the next
    // test does not start with it.
    free_bbs_list();
    od_control.log_file = saved_log_;
    GameDir::TearDown();
  }
  std::string saved_log_;
};

TEST_F(HtmlScoreboardJob, OffByDefaultWritesNothing) {
  make_top15_bulletins(run_job(), 0);
  make_top15_bulletins(run_job(), 1);
  // This file proves that the jobs ran, so the missing pages come from the switch and not from a
  // job that did nothing.
  EXPECT_TRUE(exists("TOP15PLY.ANS"));
  for (const char* name : {"TOP15.HTM", "LST15.HTM", "TOP15.HTM.TMP", "QEL_ZR_W.LCK"}) EXPECT_FALSE(exists(name)) << name;
  EXPECT_EQ(std::string::npos, od_test_take_output().find("HTML"));
}

TEST_F(HtmlScoreboardJob, BothSetsWrittenWholeReplacingTheOldPage) {
  run_site().config.html_scoreboard = 1;
  write_file("TOP15.HTM", "an older page");
  make_top15_bulletins(run_job(), 0);
  std::string page = read_file("TOP15.HTM");
  EXPECT_EQ(0u, page.find("<!DOCTYPE html>"));
  // The footer's date reads the same in every country: year, month, day.
  const plat::LocalTime now = plat::local_time_now();
  char today[16];
  std::snprintf(today, sizeof today, "%04d-%02d-%02d ", now.year, now.month, now.day);
  EXPECT_NE(std::string::npos, page.find(std::string("<footer>Written ") + today)) << page;
  EXPECT_NE(std::string::npos, page.find("</html>\n"));
  EXPECT_EQ(std::string::npos, page.find("an older page"));
  EXPECT_NE(std::string::npos, page.find("<td>Bob</td><td class=\"n\"><span class=\"cur\">$</span>300</td>"
                                         "<td class=\"n\">4</td><td class=\"bbs\">Second Board</td>"));
  EXPECT_NE(std::string::npos, page.find("Day <b>3</b> of <b>10</b>."));
  EXPECT_NE(std::string::npos, page.find("<tr><td class=\"n rank\">1</td><td>Second Board</td><td class=\"n\">1</td>"));
  EXPECT_EQ(0, count_of(page, "Listed One"));  // this BBS goes by its own name
  EXPECT_FALSE(exists("TOP15.HTM.TMP"));
  EXPECT_NE(std::string::npos, od_test_take_output().find("Writing the HTML scoreboard " + dir_ + "TOP15.HTM...\n\r"));
  // The first job left TOP15.HTM in place, so the last set's page has something to link to.
  make_top15_bulletins(run_job(), 1);
  EXPECT_NE(std::string::npos, read_file("LST15.HTM").find("<a href=\"TOP15.HTM\">"));
  EXPECT_EQ("", read_file("QEL1.LOG"));
}

TEST(HtmlScoreboardDate, IsoDateAndTime) {
  EXPECT_EQ("2027-01-03 09:05:07", iso_date_time(plat::LocalTime{2027, 1, 3, 9, 5, 7, 42, 0, 2}));
  EXPECT_EQ("1999-12-31 23:59:59", iso_date_time(plat::LocalTime{1999, 12, 31, 23, 59, 59, 0, 5, 364}));
}

TEST_F(HtmlScoreboardJob, ProblemsAreReportedAndLoggedAndTheOldPageStays) {
  struct Case {
    int16_t flag;
    const char* dir;
    bool temp_blocked;  // the temporary file's name is taken by a directory
    const char* message;
    const char* after_reason;  // the text after the system's reason, which differs between systems
  } cases[] = {
      {-1, "", false, "HTMLScoreboard in QEL_ZR.CFG is neither Yes nor No: no HTML scoreboard written", ""},
      {1, "no/such/dir", false, "is not a directory", ""},
      {1, "", true, "TOP15.HTM.TMP: ", " (the page there stays as it was)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_file("TOP15.HTM", "the page before");
    write_file("QEL1.LOG", "");
    // A directory under the temporary name keeps a file from being opened for writing there.
    if (c.temp_blocked) plat::make_directory(dir_ + "TOP15.HTM.TMP");
    run_site().config.html_scoreboard = c.flag;
    copy_field(run_site().config.html_scoreboard_dir, sizeof run_site().config.html_scoreboard_dir, c.dir);
    // Output from before is taken off first, so the messages found below belong to this job.
    od_test_take_output();
    begin_new_job();
    make_top15_bulletins(run_job(), 0);
    EXPECT_TRUE(run_job().report.failed()) << "the bulletin job ends as a failure";
    EXPECT_EQ("the page before", read_file("TOP15.HTM"));
    const std::string out = od_test_take_output();
    EXPECT_NE(std::string::npos, out.find(c.message));
    // An empty after_reason is found in any text, so the first two cases really check the message
    // alone.
    EXPECT_NE(std::string::npos, out.find(c.after_reason));
    EXPECT_NE(std::string::npos, read_file("QEL1.LOG").find(c.message));
    EXPECT_NE(std::string::npos, read_file("QEL1.LOG").find(c.after_reason));
    EXPECT_TRUE(exists("TOP15PLY.ANS"));  // the bulletins are written all the same
    if (c.temp_blocked) plat::remove_tree(dir_ + "TOP15.HTM.TMP");
  }
}

// A trailing slash or backslash is kept and not doubled, a missing one is added as a slash, and a
// drive letter counts as absolute whatever system the test runs on.
TEST_F(HtmlScoreboardJob, DirectoryKeywordRelativeToTheGameDirectoryOrAbsolute) {
  struct Case {
    std::string value, directory;
  } cases[] = {
      {"", dir_},
      {"www", dir_ + "www/"},
      {"www/", dir_ + "www/"},
      {dir_ + "abs", dir_ + "abs/"},
      {"C:\\WEB\\", "C:\\WEB\\"},
  };
  for (const Case& c : cases) {
    copy_field(run_site().config.html_scoreboard_dir, sizeof run_site().config.html_scoreboard_dir, c.value.c_str());
    EXPECT_EQ(c.directory, scoreboard_directory(run_site())) << c.value;
  }
  // The directory has to exist before the job runs: a missing one is refused, not created.
  plat::make_directory(dir_ + "www");
  run_site().config.html_scoreboard = 1;
  copy_field(run_site().config.html_scoreboard_dir, sizeof run_site().config.html_scoreboard_dir, "www");
  make_top15_bulletins(run_job(), 0);
  EXPECT_TRUE(exists("www/TOP15.HTM"));
  EXPECT_FALSE(exists("TOP15.HTM"));
}

}  // namespace
