/*
 * Runs list_players and list_bbss against player records and league nodes set up by each test, and
 * checks the text that reaches the caller's screen. Titles, headings and pauses are counted in the
 * whole output, while rows() picks out the ranked lines. Keys have to be queued before a listing
 * runs, because a full page of 15 rows waits for one. Taking the output empties it, so a second
 * listing in the same test is judged by itself. Two tests measure cost instead of text: file opens
 * up to the first pause, and writes over a whole listing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/output_buffer.h"
#include "doorkit/testing/memory_link.h"
#include "records/listings.h"
#include "records/records_test_support.h"
#include "core/shared_file.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

using records_test::count_of;
using records_test::node;
using records_test::player;

const char* const kPause = "< Press any key to continue >";
// What player_headings draws on a plain terminal: colour codes leave nothing behind, and the last
// column is padded to 35 characters, so the trailing blanks count.
const char* const kPlayerHeadings =
    "  Rank  Player's Handle        Wealth        BBS Name                      \n\r";

class Listings : public records_test::GameDir {
 protected:
  // Wealth rises with the index, so a listing by wealth shows these records in reverse: of 40,
  // Player39 with 1039 has rank 1 and Player00 with 1000 has rank 40.
  std::vector<PlayerRecord> numbered(int count, int16_t home = 1) {
    std::vector<PlayerRecord> records;
    for (int i = 0; i < count; ++i) {
      char handle[21];
      std::snprintf(handle, sizeof handle, "Player%02d", i);
      records.push_back(player(handle, static_cast<uint32_t>(1000 + i), home));
    }
    return records;
  }
  // The rows shown: lines that begin with two blanks and a rank.
  static std::vector<std::string> rows(const std::string& out) {
    std::vector<std::string> found;
    size_t at = 0;
    // Each pass starts just after one line end and searches for the next, so text before the first
    // line end is not looked at. Rows are not lost by that, as the headings come before them.
    while ((at = out.find("\n\r", at)) != std::string::npos || found.empty()) {
      if (at == std::string::npos) break;
      at += 2;
      size_t end = out.find("\n\r", at);
      std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
      size_t clear = line.rfind('\f');  // a cleared screen in the plain stand-in
      // A page clear follows the key prompt without a line end, so only what comes after the last
      // clear is taken as the line.
      if (clear != std::string::npos) line = line.substr(clear + 1);
      // Ranks are printed with %3d after two blanks, which puts the units digit at index 4 for
      // ranks up to 999. The headings also begin with two blanks but have the "n" of "Rank" there,
      // so they are not taken for a row.
      if (line.size() > 6 && line.compare(0, 2, "  ") == 0 && line[4] >= '0' && line[4] <= '9') found.push_back(line);
    }
    return found;
  }
};

// The page turn is decided by the rank alone, before the loop knows whether another player
// follows. With exactly 15 players the caller therefore still gets a pause and a second page with
// title and headings but no rows.
TEST_F(Listings, FifteenPlayersThenAFreshPageWithoutRows) {
  write_players(numbered(15));
  od_test_feed_keys("x");
  list_players(run_site(), od_terminal(), LIST_ALL);
  std::string out = od_test_take_output();
  EXPECT_EQ(15u, rows(out).size());
  EXPECT_EQ(1, count_of(out, kPause));
  EXPECT_EQ(2, count_of(out, kPlayerHeadings));
  EXPECT_EQ(2, count_of(out, "Listing of all Players in this Tournament.\n\r"));
  EXPECT_EQ(2, count_of(out, std::string(79, '-') + "\n\r"));
  // The last thing shown is the fresh page's headings.
  EXPECT_EQ(out.size() - (std::string(79, '-') + "\n\r").size(), out.rfind(std::string(79, '-')));
}

// The top list has its one pause after rank 15; next_page_title then returns false before drawing
// anything, so the headings appear once although 25 players remain.
TEST_F(Listings, TopListStopsAfterFifteen) {
  write_players(numbered(40));
  od_test_feed_keys("x");
  list_players(run_site(), od_terminal(), LIST_TOP);
  std::string out = od_test_take_output();
  std::vector<std::string> shown = rows(out);
  ASSERT_EQ(15u, shown.size());
  // Rank 1 is Player39 with 1000 + 39, and rank 15 is Player25, 14 places down. Home 1 is neither
  // this site's number nor a listed node, hence the "(Unknown)" name.
  EXPECT_EQ(0u, shown[0].find("    1   Player39             $      1039   BBS 1 (Unknown)"));
  EXPECT_EQ(0u, shown[14].find("   15   Player25 "));
  EXPECT_EQ(1, count_of(out, kPause));
  EXPECT_EQ(1, count_of(out, kPlayerHeadings));
  EXPECT_EQ(1, count_of(out, "Inter-BBS Top Player Scores Listing\n\r"));
}

// Pauses come after ranks 15 and 30 but not after 40, so two keys are enough and the headings are
// drawn three times.
TEST_F(Listings, AllPlayersOverSeveralPages) {
  write_players(numbered(40));
  od_test_feed_keys("xx");
  list_players(run_site(), od_terminal(), LIST_ALL);
  std::string out = od_test_take_output();
  std::vector<std::string> shown = rows(out);
  ASSERT_EQ(40u, shown.size());
  EXPECT_EQ(0u, shown[39].find("   40   Player00 "));
  EXPECT_EQ(2, count_of(out, kPause));
  EXPECT_EQ(3, count_of(out, kPlayerHeadings));
}

// The first page is shown before any later row is read: a caller who leaves
// at the first pause has cost the directory and fifteen record reads.
TEST_F(Listings, FirstPageReadsOnlyItsOwnRows) {
  write_players(numbered(200));
  // The day file has to exist, because the directory load skips opening a missing one and the
  // count below would come out one short.
  write_day(3);
  // Static so that the hook's lambda can reach it without a capture; it is set to zero separately
  // because a static keeps its value if the test is repeated in one process.
  static int opens;
  opens = 0;
  set_open_attempt_hook([](int) { ++opens; });
  EXPECT_EQ(0, run([] { list_players(run_site(), od_terminal(), LIST_ALL); }));  // no key: the caller is gone at the pause
  set_open_attempt_hook(nullptr);
  // That makes 32. Reading even one row past the pause would give 34, and reading all 200 rows
  // first would give 402.
  EXPECT_EQ(2 + 15 * 2, opens);  // directory (day, players), then day and record per row
}

// A whole listing goes out a page at a time: one write at each pause (the
// kit once wrote every few bytes on their own), and never more bytes than
// it draws.
TEST_F(Listings, AWholeListingGoesOutAPageAWrite) {
  write_players(numbered(200));
  for (bool ansi : {false, true}) {
    od_test_begin(ansi);
    od_control.before_exit = nullptr;
    // Reset on each pass, so the ANSI run is not charged with the plain run's writes.
    kit::output_counts_reset();
    uint64_t pauses = 0;
    // Answers each wait for a key with a blank and counts it, so the number of pauses need not be
    // known beforehand.
    od_test_answer_waits([&pauses] {
      ++pauses;
      return std::string(" ");
    });
    list_players(run_site(), od_terminal(), LIST_ALL);
    od_test_take_output();
    kit::OutputCounts c = kit::output_counts();
    // Thirteen full pages make 195 rows; the last 5 rows have no pause after them and account for
    // the one extra write expected below.
    EXPECT_EQ(13u, pauses) << "200 rows, 15 a page";
    EXPECT_EQ(pauses + 1, c.writes) << "a write a pause, and the end";
    EXPECT_LE(c.sent, c.drawn);
  }
}

TEST_F(Listings, OneBbsRanksItsOwnPlayersFromOne) {
  // With 1 as the site's own number, listing 2 takes the title that names the BBS and listing 1
  // takes the "this BBS" title.
  run_site().bbs_number = 1;
  run_site().netmail.nodes = {node(1, "Listed Home"), node(2, "Away Board")};
  write_players({player("Rich", 900, 2), player("Mid", 500, 1), player("Poor", 100, 2), player("Same", 500, 1)});
  list_players(run_site(), od_terminal(), 2);
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Listing of all Players on Away Board.\n\r"));
  std::vector<std::string> shown = rows(out);
  ASSERT_EQ(2u, shown.size());
  EXPECT_EQ(0u, shown[0].find("    1   Rich                 $       900   Away Board"));
  // Poor is last of all four players but second on its own BBS: ranks count the rows shown, not
  // places in the directory.
  EXPECT_EQ(0u, shown[1].find("    2   Poor "));
  list_players(run_site(), od_terminal(), 1);
  out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Player Scores Listing for this BBS\n\r"));
  shown = rows(out);
  ASSERT_EQ(2u, shown.size());
  // sort_directory puts the record's position in the low half of its descending key, so account 3
  // comes before account 1 at 500 each.
  EXPECT_EQ(0u, shown[0].find("    1   Same "));  // equal wealth: the later account first
  EXPECT_EQ(0u, shown[1].find("    2   Mid "));
}

TEST_F(Listings, UnknownHomeBbsAndControlBytes) {
  write_players({player("Odd\033[2J", 10, 7)});
  list_players(run_site(), od_terminal(), LIST_ALL);
  std::string out = od_test_take_output();
  // The escape byte in the handle is shown as a blank and the rest as ordinary text, so a stored
  // handle cannot clear the caller's screen.
  EXPECT_NE(std::string::npos, out.find("    1   Odd [2J              $        10   BBS 7 (Unknown)"));
  EXPECT_EQ(std::string::npos, out.find('\033'));
}

TEST_F(Listings, RuleLineFollowsTheTerminal) {
  write_players({player("A", 1)});
  list_players(run_site(), od_terminal(), LIST_ALL);
  EXPECT_NE(std::string::npos, od_test_take_output().find(std::string(79, '-')));
  // Here ansi_or_avatar selects character 196, which is 0xC4. In the repeat code checked below,
  // 0x4F is the count, 79.
  od_test_begin(false, true);  // AVATAR
  list_players(run_site(), od_terminal(), LIST_ALL);
  std::string out = od_test_take_output();
  // 79 line characters, sent plainly or as the AVATAR repeat code.
  EXPECT_TRUE(out.find(std::string(79, '\xC4')) != std::string::npos ||
              out.find("\x19\xC4\x4F") != std::string::npos);
  EXPECT_EQ(std::string::npos, out.find(std::string(79, '-')));
}

// On an ANSI terminal first_page_title returns right after the screen file, leaving out the text
// title.
TEST_F(Listings, AnsiTerminalsGetNoTextTitle) {
  write_players({player("A", 1)});
  od_test_begin(true);
  list_players(run_site(), od_terminal(), LIST_ALL);
  EXPECT_EQ(std::string::npos, od_test_take_output().find("Listing of all Players"));
}

// A missing PLAYER.DAT counts as an empty directory, not a failure, and the headings are drawn
// before the loop over players.
TEST_F(Listings, MissingPlayerFileGivesHeadingsOnly) {
  list_players(run_site(), od_terminal(), LIST_ALL);
  std::string out = od_test_take_output();
  EXPECT_EQ(1, count_of(out, kPlayerHeadings));
  EXPECT_TRUE(rows(out).empty());
}

// With bbs_number 0 the headings are still drawn, then the notice takes the place of the rows.
TEST_F(Listings, BbsListingWithoutTheLeague) {
  list_bbss(run_site(), od_terminal(), 1);
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Participating BBSs Listing\n\r"));
  EXPECT_NE(std::string::npos,
            out.find("  Rank  BBS Name                            Total Players   Average Wealth \n\r"));
  EXPECT_NE(std::string::npos, out.find("\n\rThis Tournament Game has NOT been setup for Inter-BBS\n\r"));
}

// The two orders differ on purpose: BBS 1 averages (100 + 300) / 2 = 200 and falls behind BBS 2
// with 250, but its total of 400 puts it first. BBS 3 has no players and is listed with zeros.
TEST_F(Listings, BbsListingAveragesAndTotals) {
  run_site().bbs_number = 1;
  run_site().netmail.nodes = {node(1, "Home"), node(2, "Two"), node(3, "Empty")};
  write_players({player("a", 100, 1), player("b", 300, 1), player("c", 250, 2)});
  list_bbss(run_site(), od_terminal(), 1);
  std::string out = od_test_take_output();
  std::vector<std::string> shown = rows(out);
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ("    1   Two                                          1        $       250", shown[0]);
  // The node list calls this BBS "Home", but bbs_name checks the site's own number first and gives
  // the site's own name.
  EXPECT_EQ("    2   Home Board                                   2        $       200", shown[1]);
  EXPECT_EQ("    3   Empty                                        0        $         0", shown[2]);
  list_bbss(run_site(), od_terminal(), 0);
  out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Total Players   Total Wealth   "));
  shown = rows(out);
  ASSERT_EQ(3u, shown.size());
  EXPECT_EQ(0u, shown[0].find("    1   Home Board                                   2        $       400"));
}

// The fifteenth row brings the pause and a second title, and the sixteenth goes on the new page.
// No players are written, so all the boards tie at zero wealth and only the number of rows is
// checked, not their order.
TEST_F(Listings, BbsListingPagesAfterFifteen) {
  run_site().bbs_number = 1;
  for (int i = 1; i <= 16; ++i) {
    char name[21];
    std::snprintf(name, sizeof name, "Board %d", i);
    run_site().netmail.nodes.push_back(node(static_cast<int16_t>(i), name));
  }
  od_test_feed_keys("x");
  list_bbss(run_site(), od_terminal(), 1);
  std::string out = od_test_take_output();
  EXPECT_EQ(16u, rows(out).size());
  EXPECT_EQ(1, count_of(out, kPause));
  EXPECT_EQ(2, count_of(out, "Participating BBSs Listing\n\r"));
}

}  // namespace
