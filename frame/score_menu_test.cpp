/*
 * Drives the competing-BBS list and the score menu through an in-memory door link: a test sets up
 * the Site and the player file, feeds the keys of a whole visit, runs the screen and then searches
 * the text it wrote. Keys must be fed before the screen runs, one for each pause as well as each
 * choice. Pauses and menu drawings are counted by their closing texts, so a key taken at the wrong
 * place shows up as a wrong count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/testing/memory_link.h"
#include "records/records_test_support.h"
#include "frame/score_menu.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

using records_test::count_of;
using records_test::node;
using records_test::player;

const char* const kPause = "< Press any key to continue >";
const char* const kNoLeague = "\n\rThis Tournament Game has NOT been setup for Inter-BBS\n\r";
const char* const kMenuEnd = "Which [Q]: ";

class ScoreMenu : public records_test::GameDir {
 protected:
  // Numbers the nodes 1 to `count` in list order, so a BBS's position and its number are the same
  // here. Nodes are appended, not replaced.
  void league_of(int count) {
    run_site().bbs_number = 1;
    for (int i = 1; i <= count; ++i) {
      char name[21];
      std::snprintf(name, sizeof name, "Board %d", i);
      run_site().netmail.nodes.push_back(node(static_cast<int16_t>(i), name));
    }
  }
};

TEST_F(ScoreMenu, CompetingBbssWithoutTheLeague) {
  show_competing_bbss(od_terminal());
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find(kNoLeague));
}

TEST_F(ScoreMenu, CompetingBbssTwoToARow) {
  league_of(5);
  show_competing_bbss(od_terminal());
  std::string out = od_test_take_output();
  // A row cell as the screen pads it: the position is three columns wide, and "Board 1" (7
  // letters) plus 18 blanks fills 25. The sum holds for one-digit positions only.
  auto cell = [](int p) { return std::string(p < 10 ? "  " : " ") + std::to_string(p) + ") - Board " +
                                  std::to_string(p) + std::string(18, ' '); };
  EXPECT_NE(std::string::npos, out.find("   " + cell(1) + "  " + cell(2) + "\n\r"));
  EXPECT_NE(std::string::npos, out.find("   " + cell(3) + "  " + cell(4) + "\n\r"));
  EXPECT_NE(std::string::npos, out.find("   " + cell(5) + "  " + "\n\r"));  // alone, then the last line end
  EXPECT_EQ(0, count_of(out, kPause));
}

TEST_F(ScoreMenu, TwentyFourBbssPauseAfterTheLastRow) {
  league_of(24);
  od_test_feed_keys("x");
  show_competing_bbss(od_terminal());
  std::string out = od_test_take_output();
  EXPECT_EQ(1, count_of(out, kPause));
  size_t pause = out.find(kPause);
  // A missing row fails here too, since npos is the largest size_t and cannot be below `pause`.
  EXPECT_LT(out.find(" 23) - Board 23"), pause);
  EXPECT_LT(out.find(" 24) - Board 24"), pause);
  EXPECT_EQ(std::string::npos, out.find(") - ", pause));  // the new page holds no rows
}

TEST_F(ScoreMenu, QuitAndEnterReturn) {
  // Enter takes the [Q] default. Output is taken on each pass, so the menu count starts afresh for
  // the second key.
  for (const char* key : {"q", "\r"}) {
    od_test_feed_keys(key);
    EXPECT_EQ(-1000, run([] { score_menu(od_terminal()); })) << key;
    std::string out = od_test_take_output();
    EXPECT_NE(std::string::npos, out.find("1) All player scores for this tournament\r\n"));
    EXPECT_NE(std::string::npos, out.find("L)ast tournaments top 15 BBSs and top 15 players\r\n"));
    EXPECT_EQ(1, count_of(out, kMenuEnd));
  }
}

TEST_F(ScoreMenu, PlayerAndBbsListingsFromTheMenu) {
  league_of(2);
  write_players({player("Homer", 10, 1), player("Visitor", 20, 2)});
  // Each x answers the pause after a listing. The menu is drawn once at the start and again after
  // each of the five listings, six times in all.
  od_test_feed_keys("1x2x3x4x5xq");
  EXPECT_EQ(-1000, run([] { score_menu(od_terminal()); }));
  std::string out = od_test_take_output();
  EXPECT_EQ(6, count_of(out, kMenuEnd));
  EXPECT_EQ(1, count_of(out, "Listing of all Players in this Tournament."));
  EXPECT_EQ(1, count_of(out, "Player Scores Listing for this BBS"));
  EXPECT_EQ(1, count_of(out, "Inter-BBS Top Player Scores Listing"));
  EXPECT_EQ(1, count_of(out, "Average Wealth"));
  EXPECT_EQ(1, count_of(out, "Total Wealth"));
}

TEST_F(ScoreMenu, ScoresOfTheBbsAtATypedPosition) {
  run_site().bbs_number = 5;
  // Positions and BBS numbers differ on purpose: typing 2 picks the second node, BBS 9, and so
  // Nina. Counting from zero would reach BBS 3 and list Tom.
  run_site().netmail.nodes = {node(5, "Mine"), node(9, "Ninth Board"), node(3, "Third")};
  write_players({player("Nina", 10, 9), player("Tom", 20, 3), player("Me", 30, 5)});
  od_test_feed_keys("62\rxq");
  EXPECT_EQ(-1000, run([] { score_menu(od_terminal()); }));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Enter the BBS number you wish to see scores for: "));
  EXPECT_NE(std::string::npos, out.find("Listing of all Players on Ninth Board.\n\r"));
  EXPECT_NE(std::string::npos, out.find("    1   Nina "));
  EXPECT_EQ(std::string::npos, out.find("   Tom "));
}

TEST_F(ScoreMenu, PositionsThatNameNoNodeGoBackToTheMenu) {
  league_of(3);
  write_players({player("A", 1, 1)});
  // With three nodes, 4 is one past the end and 0 one before the start; an empty entry and a far
  // too large one must be turned away as well.
  for (const char* typed : {"4\r", "0\r", "\r", "99999\r"}) {
    od_test_feed_keys(std::string("6") + typed + "q");
    EXPECT_EQ(-1000, run([] { score_menu(od_terminal()); })) << typed;
    std::string out = od_test_take_output();
    EXPECT_EQ(std::string::npos, out.find("Rank")) << typed;  // no listing
    EXPECT_EQ(2, count_of(out, kMenuEnd)) << typed;
    EXPECT_EQ(0, count_of(out, kPause)) << typed;
  }
}

TEST_F(ScoreMenu, KeySixWithoutTheLeaguePausesWithoutAsking) {
  od_test_feed_keys("6xq");
  EXPECT_EQ(-1000, run([] { score_menu(od_terminal()); }));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find(kNoLeague));
  EXPECT_EQ(std::string::npos, out.find("Enter the BBS number"));
  EXPECT_EQ(1, count_of(out, kPause));
  EXPECT_EQ(2, count_of(out, kMenuEnd));
}

TEST_F(ScoreMenu, LastTournamentBeforeAnyHasEnded) {
  // L shows two reports, each with its own pause, hence two x keys before the q.
  od_test_feed_keys("Lxxq");
  EXPECT_EQ(-1000, run([] { score_menu(od_terminal()); }));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos,
            out.find("\n\r\n\rThere is no record of the top BBSs for the previous tournament.\n\r\n\r"));
  EXPECT_NE(std::string::npos,
            out.find("\n\r\n\rThere is no record of the top players for the previous tournament.\n\r\n\r"));
  EXPECT_EQ(2, count_of(out, kPause));
}

}  // namespace
