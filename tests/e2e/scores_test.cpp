// The scores as callers and sysops see them, on one BBS of a three-node
// league: the competing BBSs (main menu C), every listing of the score menu
// (main menu V), the end of the tournament by the sysop's maintenance with
// the final standings under the score menu's L, and the ANSI bulletins as a
// sysop's viewer shows them (rendered on the harness's own terminal).
//
// The league file lists the BBSs in an order that differs from their league
// numbers, and this BBS is neither the first node nor number 1, so that a
// position typed by the caller and a league number cannot be confused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

constexpr int kJobTimeoutMs = 30000;
constexpr int kDoorTimeoutMs = 8000;

// One BBS of the league; its position is its place in kNodes.
struct Node {
  int number;
  const char* address;
  const char* name;
};
constexpr Node kHarbour = {1, "1:1/1", "Harbour Lights BBS"};
constexpr Node kMountain = {7, "1:1/7", "Mountain Top BBS"};  // this BBS
constexpr Node kDesert = {4, "1:1/4", "Desert Oasis BBS"};
constexpr Node kNodes[] = {kHarbour, kMountain, kDesert};

struct Player {
  const char* handle;
  const char* real_name;
  const Node* home;
  uint32_t wealth;
};

// Sixteen players, richest first, so that the league's top 15 leaves the
// last one out.  Harbour: one player, 1200.  Mountain: thirteen, 2350 in
// all, 180 on average.  Desert: two, 1505 in all, 752 on average.  By
// average the BBSs rank Harbour, Desert, Mountain; by total the other way.
const std::vector<Player>& players() {
  static const std::vector<Player> all = [] {
    std::vector<Player> p = {
        {"Dune", "Dune Walker", &kDesert, 1500},
        {"Anchor", "Anchor Smith", &kHarbour, 1200},
        {"Summit", "Test Caller", &kMountain, 900},  // the caller
        {"Ridge", "Ridge Runner", &kMountain, 500},
        {"Pebble", "Pebble Stone", &kMountain, 400},
    };
    static const char* const kScree[] = {"Scree01", "Scree02", "Scree03", "Scree04", "Scree05",
                                         "Scree06", "Scree07", "Scree08", "Scree09", "Scree10"};
    for (int i = 0; i < 10; ++i) p.push_back({kScree[i], kScree[i], &kMountain, 100u - 10u * i});
    p.push_back({"Cactus", "Cactus Jack", &kDesert, 5});
    return p;
  }();
  return all;
}

constexpr const char* kPlayerHeadings = "  Rank  Player's Handle        Wealth        BBS Name";
constexpr const char* kBbsHeadings = "  Rank  BBS Name                            Total Players   Average Wealth";
constexpr const char* kBbsTotalHeadings = "  Rank  BBS Name                            Total Players   Total Wealth";

// A listing row as the caller's screen shows it.
std::string player_row(int rank, const Player& p) {
  char row[128];
  std::snprintf(row, sizeof row, "  %3d   %-20s $%10lu   %-35.35s", rank, p.handle,
                static_cast<unsigned long>(p.wealth), p.home->name);
  std::string s = row;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A row of the BBS listing (and of the BBS bulletins, trailing blank removed).
std::string bbs_row(int rank, const Node& n, long players, long wealth) {
  char row[128];
  std::snprintf(row, sizeof row, "  %3d   %-35s %10ld        $%10ld", rank, n.name, players, wealth);
  return row;
}

// The rows of the players that `keep` lets through, richest first, ranked
// from 1 among themselves; at most `limit` of them.
template <class Keep>
std::vector<std::string> ranked_rows(Keep keep, size_t limit = 100) {
  std::vector<std::string> rows;
  for (const Player& p : players())
    if (keep(p) && rows.size() < limit) rows.push_back(player_row(static_cast<int>(rows.size()) + 1, p));
  return rows;
}

std::vector<std::string> top15_rows() {
  return ranked_rows([](const Player&) { return true; }, 15);
}

const std::vector<std::string>& average_rows() {
  static const std::vector<std::string> rows = {bbs_row(1, kHarbour, 1, 1200), bbs_row(2, kDesert, 2, 752),
                                                bbs_row(3, kMountain, 13, 180)};
  return rows;
}

// The rows of a listing: those under the rule line that follows the column
// headings, up to the first blank one or the key prompt.  Empty when the
// headings or the rule are not there.
std::vector<std::string> listed_rows(const CallerScreen& s, char32_t rule) {
  std::vector<std::string> out;
  int r = 1;
  while (r < s.rows() && s.row_text(r).rfind("  Rank  ", 0) != 0) ++r;
  ++r;
  for (int c = 1; c <= 79; ++c)
    if (s.cell(r, c).ch != rule) return out;
  if (s.cell(r, 80).ch != U' ') return out;
  for (++r; r <= s.rows(); ++r) {
    std::string text = s.row_text(r);
    if (text.empty() || text.find("Press any key") != std::string::npos) break;
    out.push_back(text);
  }
  return out;
}

// The row (from 1) on which `text` stands, 0 when none.
int row_of(const CallerScreen& s, std::string_view text) {
  for (int r = 1; r <= s.rows(); ++r)
    if (s.row_text(r).find(text) != std::string::npos) return r;
  return 0;
}

class ScoresLeague : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("netmail");
    dir_.make_dir("inbound");
    dir_.config.system_name = kMountain.name;
    dir_.config.league = "001";
    dir_.config.this_bbs_address = kMountain.address;
    dir_.config.netmail_dir = dir_.path() + "netmail";
    dir_.config.inbound_dir = dir_.path() + "inbound/";
    dir_.write_config();
    InterBbsFile league;
    for (const Node& n : kNodes) league.nodes.push_back({n.address, n.number, n.name, "", ""});
    league.length = 3;
    dir_.write_interbbs(league);
    std::string file;
    for (const Player& p : players()) {
      PlayerRecord r;
      std::snprintf(r.handle, sizeof r.handle, "%s", p.handle);
      std::snprintf(r.real_name, sizeof r.real_name, "%s", p.real_name);
      r.home_bbs = static_cast<int16_t>(p.home->number);
      r.wealth = p.wealth;
      file = player_dat::appended(file, r);
    }
    dir_.write_file("PLAYER.DAT", file);
    set_day(2);
    // Today's maintenance is done: a caller or a job starts at once.
    dir_.stamp_today();
  }

  void set_day(int day) { dir_.write_file("CURRENT.DAY", std::string{static_cast<char>(day), 0}); }

  // Runs one sysop job to its end; gives what it wrote.
  std::string run(const std::string& mode) { return run_sysop_job(dir_, {mode}, 0, kJobTimeoutMs); }

  GameDir dir_;
};

// Waits until the screen has `text` and no longer `gone`: the next page of a
// listing stands (a key prompt of the page before does not count).
bool wait_for_page(ScriptedCaller& caller, std::string_view text, std::string_view gone,
                   int timeout_ms = kDefaultTimeoutMs) {
  int64_t deadline = plat::monotonic_ms() + timeout_ms;
  for (;;) {
    if (caller.screen().contains(text) && !caller.screen().contains(gone)) return true;
    if (plat::monotonic_ms() >= deadline) return false;
    caller.pump(20);
  }
}

class Listings : public ScoresLeague, public ::testing::WithParamInterface<bool> {};

TEST_P(Listings, CompetingBbssAndEveryListingOfTheScoreMenu) {
  bool ansi = GetParam();
  const char32_t rule = ansi ? U'─' : U'-';
  CallerOptions o;
  o.ansi = ansi;
  o.user_name = "Test Caller";
  ScriptedCaller caller(dir_, o);
  ASSERT_TRUE(caller.wait_for_text("Which:", kDoorTimeoutMs)) << caller.screen_dump();

  // C: the competing BBSs two to a row, by their places in the league file.
  caller.send("C");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  int first = row_of(caller.screen(), "1) - ");
  ASSERT_NE(0, first) << caller.screen_dump();
  EXPECT_EQ("     1) - Harbour Lights BBS           2) - Mountain Top BBS", caller.screen_row(first))
      << caller.screen_dump();
  EXPECT_EQ("     3) - Desert Oasis BBS", caller.screen_row(first + 1)) << caller.screen_dump();
  if (ansi) {
    EXPECT_EQ(11, caller.cell(first, 6).fg);   // the number
    EXPECT_EQ(3, caller.cell(first, 7).fg);    // ") - "
    EXPECT_EQ(15, caller.cell(first, 11).fg);  // the name
  }
  caller.send(" ");

  ASSERT_TRUE(caller.wait_for_text("Which:")) << caller.screen_dump();
  caller.send("V");
  ASSERT_TRUE(caller.wait_for_text("Which [Q]:")) << caller.screen_dump();
  for (const char* item : {"1) All player scores for this tournament", "2) Player scores on this BBS",
                           "3) Top 15 players on all BBS's for this tournament",
                           "4) Average BBSs scores for this tournament", "5) Total BBSs scores for this tournament",
                           "6) Scores for all players on a BBS",
                           "L)ast tournaments top 15 BBSs and top 15 players", "Q)uit to main menu"})
    EXPECT_TRUE(caller.screen().contains(item)) << item << caller.screen_dump();

  auto expect_table = [&](const char* heads, const std::vector<std::string>& rows, const char* plain_title) {
    EXPECT_EQ(rows, listed_rows(caller.screen(), rule)) << caller.screen_dump();
    EXPECT_NE(0, row_of(caller.screen(), heads)) << caller.screen_dump();
    // A graphics terminal gets its title from the art, a plain one in text.
    EXPECT_EQ(!ansi, caller.screen().contains(plain_title)) << caller.screen_dump();
  };
  auto expect_listing = [&](const std::vector<std::string>& rows, const char* plain_title) {
    expect_table(kPlayerHeadings, rows, plain_title);
  };
  auto back_to_menu = [&] {
    caller.send(" ");
    ASSERT_TRUE(wait_for_page(caller, "Which [Q]:", "Press any key")) << caller.screen_dump();
  };

  // 1: every player, 15 to a page; the sixteenth on a page of its own.
  caller.send("1");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  expect_listing(top15_rows(), "Listing of all Players in this Tournament.");
  caller.send(" ");
  ASSERT_TRUE(wait_for_page(caller, "Cactus", "Dune")) << caller.screen_dump();
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  expect_listing({player_row(16, players().back())}, "Listing of all Players in this Tournament.");
  back_to_menu();

  // 2: this BBS's players, ranked from 1 among themselves.
  caller.send("2");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  expect_listing(ranked_rows([](const Player& p) { return p.home == &kMountain; }),
                 "Player Scores Listing for this BBS");
  back_to_menu();

  // 3: the league's top 15; the listing ends after the fifteenth and the
  // menu's own key prompt stands on a cleared page.
  caller.send("3");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  expect_listing(top15_rows(), "Inter-BBS Top Player Scores Listing");
  caller.send(" ");
  ASSERT_TRUE(wait_for_page(caller, "Press any key", "Dune")) << caller.screen_dump();
  EXPECT_FALSE(caller.screen().contains("Cactus")) << caller.screen_dump();
  EXPECT_FALSE(caller.screen().contains("Rank")) << caller.screen_dump();
  back_to_menu();

  // 4 and 5: the BBSs by average and by total wealth.
  caller.send("4");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  expect_table(kBbsHeadings, average_rows(), "Participating BBSs Listing");
  back_to_menu();
  caller.send("5");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  expect_table(kBbsTotalHeadings,
               {bbs_row(1, kMountain, 13, 2350), bbs_row(2, kDesert, 2, 1505), bbs_row(3, kHarbour, 1, 1200)},
               "Participating BBSs Listing");
  back_to_menu();

  // 6: the caller picks the third BBS of the list (league number 4).
  caller.send("6");
  ASSERT_TRUE(caller.wait_for_text("Enter the BBS number you wish to see scores for:")) << caller.screen_dump();
  EXPECT_NE(0, row_of(caller.screen(), "3) - Desert Oasis BBS")) << caller.screen_dump();
  caller.send_line("3");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  expect_listing(ranked_rows([](const Player& p) { return p.home == &kDesert; }),
                 "Listing of all Players on Desert Oasis BBS.");
  back_to_menu();

  // L: no tournament has ended yet.
  caller.send("L");
  ASSERT_TRUE(caller.wait_for_text("There is no record of the top BBSs for the previous tournament."))
      << caller.screen_dump();
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  caller.send(" ");
  ASSERT_TRUE(caller.wait_for_text("There is no record of the top players for the previous tournament."))
      << caller.screen_dump();
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  back_to_menu();

  caller.send("Q");
  ASSERT_TRUE(caller.wait_for_text("Which:")) << caller.screen_dump();
  caller.hang_up();
  EXPECT_EQ(0, caller.wait_exit(kDoorTimeoutMs).value_or(-99));
}

INSTANTIATE_TEST_SUITE_P(Scores, Listings, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ansi" : "Plain"; });

class LastTournament : public ScoresLeague, public ::testing::WithParamInterface<bool> {};

TEST_P(LastTournament, EndedByTheSysopsMaintenanceAndShownUnderL) {
  bool ansi = GetParam();
  const char32_t rule = ansi ? U'─' : U'-';
  // Length 3: the day that reaches 3 is still played, the next ends it.
  run("MAINTAIN");
  EXPECT_EQ(std::string("\3\0", 2), dir_.read_file("CURRENT.DAY"));
  EXPECT_TRUE(dir_.exists("PLAYER.DAT"));
  EXPECT_FALSE(dir_.exists("LST15PLY.ANS"));
  std::string out = run("MAINTAIN");
  EXPECT_NE(std::string::npos, out.find("The Tournament Zarlo V1.10 game has ended, the game will be reset.")) << out;
  EXPECT_EQ(std::string("\0\0", 2), dir_.read_file("CURRENT.DAY"));
  EXPECT_FALSE(dir_.exists("PLAYER.DAT"));
  for (const char* name : {"LST15PLY.ANS", "LST15PLY.ASC", "LST15BBS.ANS", "LST15BBS.ASC"})
    EXPECT_TRUE(dir_.exists(name)) << name;

  // The caller of the finished tournament joins the new one.
  CallerOptions o;
  o.ansi = ansi;
  o.user_name = "Test Caller";
  ScriptedCaller caller(dir_, o);
  ASSERT_TRUE(caller.wait_for_text("Would you like to join", kDoorTimeoutMs)) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.screen_dump();
  caller.send_line("Newcomer");
  ASSERT_TRUE(caller.wait_for_text("read the instructions")) << caller.screen_dump();
  caller.send("N");
  ASSERT_TRUE(caller.wait_for_text("Which:", kDoorTimeoutMs)) << caller.screen_dump();
  caller.send("V");
  ASSERT_TRUE(caller.wait_for_text("Which [Q]:")) << caller.screen_dump();

  // L: the BBSs of the last tournament, then its players; the colour
  // bulletin on an ANSI terminal, the plain one otherwise.
  const std::string bbs_title = ansi ? "Top 15 Tournament Zarlo V1.10 BBS's in the Last Tournament"
                                     : "*** Top 15 BBSs of the Last Tournament Zarlo V1.10 Game ***";
  const std::string player_title = ansi ? "Top 15 Tournament Zarlo V1.10 Players in the Last Tournament"
                                        : "*** Top 15 Players of the Last Tournament Zarlo V1.10 Game ***";
  auto expect_bulletin = [&](const char* name, const std::string& title, const char* headings,
                             const std::vector<std::string>& rows) {
    ASSERT_TRUE(caller.wait_for_text(title)) << caller.screen_dump();
    ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
    // The caller sees the file as it is, cell for cell, down to its last row.
    CallerScreen file;
    file.feed_cp437(dir_.read_file(std::string(name) + (ansi ? ".ANS" : ".ASC")));
    int last = row_of(file, rows.back().c_str());
    ASSERT_NE(0, last) << file.dump();
    for (int r = 1; r <= last; ++r)
      for (int c = 1; c <= 80; ++c)
        ASSERT_TRUE(file.cell(r, c).ch == caller.cell(r, c).ch && file.cell(r, c).attr() == caller.cell(r, c).attr())
            << name << " row " << r << " column " << c << "\n" << file.dump() << caller.screen_dump();
    if (ansi) {
      EXPECT_EQ(6, row_of(caller.screen(), title)) << caller.screen_dump();
      EXPECT_EQ("╔", caller.cell(1, 2).text()) << caller.screen_dump();
      EXPECT_EQ("╝", caller.cell(5, 79).text()) << caller.screen_dump();
    }
    EXPECT_FALSE(caller.screen().contains(ansi ? "***" : "╔")) << caller.screen_dump();
    EXPECT_NE(0, row_of(caller.screen(), headings)) << caller.screen_dump();
    EXPECT_EQ(rows, listed_rows(caller.screen(), rule)) << caller.screen_dump();
  };
  caller.send("L");
  expect_bulletin("LST15BBS", bbs_title, kBbsHeadings, average_rows());
  caller.send(" ");
  ASSERT_TRUE(wait_for_page(caller, player_title, bbs_title)) << caller.screen_dump();
  expect_bulletin("LST15PLY", player_title, kPlayerHeadings, top15_rows());
  caller.send(" ");
  ASSERT_TRUE(wait_for_page(caller, "Which [Q]:", "Press any key")) << caller.screen_dump();

  // The players of the last tournament are gone from this one's listing.
  caller.send("1");
  ASSERT_TRUE(caller.wait_for_text("Press any key")) << caller.screen_dump();
  EXPECT_EQ(std::vector<std::string>{"    1   Newcomer             $         0   Mountain Top BBS"},
            listed_rows(caller.screen(), rule))
      << caller.screen_dump();
  caller.send(" ");
  ASSERT_TRUE(wait_for_page(caller, "Which [Q]:", "Press any key")) << caller.screen_dump();
  caller.hang_up();
  EXPECT_EQ(0, caller.wait_exit(kDoorTimeoutMs).value_or(-99));
}

INSTANTIATE_TEST_SUITE_P(Scores, LastTournament, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ansi" : "Plain"; });

// The colour bulletins as a sysop's ANSI viewer shows them, on a terminal of
// 80 x 25: the title box on rows 1 to 5 with the lettering inside, the
// caption centred on row 6, the column headings, the rule and the rows; and
// nothing scrolled off.  The plain bulletin of each holds the same rows.
TEST_F(ScoresLeague, ColourBulletinsAsTheSysopSeesThem) {
  run("BULLETINS");
  set_day(3);
  run("MAINTAIN");  // the tournament ends: the last-game set
  ASSERT_FALSE(dir_.exists("PLAYER.DAT"));

  struct Case {
    const char* name;
    bool players;
    const char* caption;
    const char* plain_title;
  };
  const Case cases[] = {
      {"TOP15PLY", true, "Top 15 Tournament Zarlo V1.10 Players in the Current Tournament",
       "          *** Top 15 Players of the Current Tournament Zarlo V1.10 Game ***"},
      {"LST15PLY", true, "Top 15 Tournament Zarlo V1.10 Players in the Last Tournament",
       "          *** Top 15 Players of the Last Tournament Zarlo V1.10 Game ***"},
      {"TOP15BBS", false, "Top 15 Tournament Zarlo V1.10 BBS's in the Current Tournament",
       "          *** Top 15 BBSs of the Current Tournament Zarlo V1.10 Game ***"},
      {"LST15BBS", false, "Top 15 Tournament Zarlo V1.10 BBS's in the Last Tournament",
       "          *** Top 15 BBSs of the Last Tournament Zarlo V1.10 Game ***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = dir_.read_file(std::string(c.name) + ".ANS");
    ASSERT_FALSE(bytes.empty());
    CallerScreen s;
    s.feed_cp437(bytes);
    const std::string dump = s.dump();
    const bool players = c.players;
    const char* headings = players ? kPlayerHeadings : kBbsHeadings;
    const std::vector<std::string> rows = players ? top15_rows() : average_rows();

    // The box: double lines in bright blue from column 2 to 79.
    std::string top = "╔", bottom = "╚";
    for (int i = 0; i < 76; ++i) top += "═", bottom += "═";
    EXPECT_EQ(" " + top + "╗", s.row_text(1)) << dump;
    EXPECT_EQ(" " + bottom + "╝", s.row_text(5)) << dump;
    for (int row = 1; row <= 5; ++row) {
      EXPECT_EQ(U' ', s.cell(row, 1).ch) << "row " << row << dump;
      EXPECT_EQ(U' ', s.cell(row, 80).ch) << "row " << row << dump;
      EXPECT_EQ(9, s.cell(row, 2).fg) << "row " << row << dump;
      EXPECT_EQ(9, s.cell(row, 79).fg) << "row " << row << dump;
    }
    // The lettering: blocks in bright cyan, inside the box, on all three
    // rows, and as far from the left side as from the right.
    int leftmost = 80, rightmost = 0;
    for (int row = 2; row <= 4; ++row) {
      EXPECT_EQ("║", s.cell(row, 2).text()) << "row " << row << dump;
      EXPECT_EQ("║", s.cell(row, 79).text()) << "row " << row << dump;
      int blocks = 0;
      for (int col = 3; col <= 78; ++col) {
        ScreenCell cell = s.cell(row, col);
        if (cell.ch == U' ') continue;
        EXPECT_TRUE(cell.ch == U'█' || cell.ch == U'▀' || cell.ch == U'▄')
            << "row " << row << " column " << col << dump;
        EXPECT_EQ(11, cell.fg) << "row " << row << " column " << col << dump;
        ++blocks;
        leftmost = std::min(leftmost, col);
        rightmost = std::max(rightmost, col);
      }
      EXPECT_GT(blocks, 10) << "row " << row << dump;
    }
    EXPECT_LE(std::abs((leftmost - 3) - (78 - rightmost)), 1) << dump;
    // The caption, centred in bright white.
    std::string caption = s.row_text(6);
    size_t left = caption.find_first_not_of(' ');
    ASSERT_NE(std::string::npos, left) << dump;
    EXPECT_EQ(c.caption, caption.substr(left)) << dump;
    int right = 80 - static_cast<int>(caption.size());
    EXPECT_LE(std::abs(static_cast<int>(left) - right), 1) << dump;
    EXPECT_EQ(15, s.cell(6, static_cast<int>(left) + 1).fg) << dump;

    // The table under a blank row.
    EXPECT_EQ("", s.row_text(7)) << dump;
    EXPECT_EQ(headings, s.row_text(8)) << dump;
    EXPECT_EQ(rows, listed_rows(s, U'─')) << dump;
    EXPECT_EQ(3, s.cell(9, 1).fg) << dump;  // the rule in cyan
    // Colours of the first row: rank, name, dollar sign, wealth.
    EXPECT_EQ(players ? 15 : 7, s.cell(10, 5).fg) << dump;
    EXPECT_EQ(3, s.cell(10, 9).fg) << dump;
    int dollar = static_cast<int>(rows[0].find('$')) + 1;
    EXPECT_EQ(players ? 9 : 1, s.cell(10, dollar).fg) << dump;
    EXPECT_EQ(3, s.cell(10, dollar + 10).fg) << dump;
    if (players) {
      EXPECT_EQ(1, s.cell(10, dollar + 14).fg) << dump;  // the BBS name
    }
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(0, s.cell(row, col).bg) << row << "," << col << dump;
    EXPECT_TRUE(s.scrollback().empty()) << dump;
    EXPECT_EQ(1, s.cursor().column) << dump;
    EXPECT_EQ(9 + static_cast<int>(rows.size()) + 1, s.cursor().row) << dump;

    // The plain bulletin: its one-line title and the same rows.
    std::string plain = dir_.read_file(std::string(c.name) + ".ASC");
    std::vector<std::string> lines;
    for (size_t at = 0; at < plain.size();) {
      size_t end = plain.find("\r\n", at);
      ASSERT_NE(std::string::npos, end) << "a line without CR LF in " << c.name << ".ASC";
      std::string line = plain.substr(at, end - at);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
      at = end + 2;
    }
    ASSERT_GE(lines.size(), 6u) << plain;
    EXPECT_EQ(c.plain_title, lines[2]);
    EXPECT_EQ(headings, lines[4]);
    EXPECT_EQ(std::string(79, '-'), lines[5]);
    EXPECT_EQ(rows, std::vector<std::string>(lines.begin() + 6, lines.end()));
  }
}

}  // namespace
}  // namespace harness
