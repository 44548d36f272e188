/*
 * Checks how the BBSs of a league are ranked by wealth and how the Top 15 bulletins come out as
 * plain text and ANSI files. A test sets up nodes and players where it needs them, runs the
 * ranking or the bulletin job, and looks at what was left behind: the global bbs_list, files in
 * the game directory or captured console output. Ranking tests with players load the player
 * directory first, because rank_bbs_list is handed only the site and a flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/testing/memory_link.h"
#include "records/bbs_ranking.h"
#include "league/league_job.h"
#include "league/league_jobs.h"
#include "records/records_test_support.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

using records_test::count_of;
using records_test::node;
using records_test::player;

class Top15 : public records_test::GameDir {
 protected:
  // The rows of a plain bulletin: the lines after the rule.
  std::vector<std::string> plain_rows(const std::string& name) {
    std::string text = read_file(name);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      // A last piece without a line end still counts as a line; at then moves past the end of the
      // text, which stops the loop.
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    std::vector<std::string> rows;
    bool after_rule = false;
    for (const std::string& line : lines) {
      // Tested before the rule is looked for, so the rule itself is not taken as a row. Only a
      // rule of exactly 79 hyphens counts, which fits the .ASC files; TOP15PLY.ANS draws its rule
      // with 0xC4.
      if (after_rule && !line.empty()) rows.push_back(line);
      if (line == std::string(79, '-')) after_rule = true;
    }
    return rows;
  }
};

std::vector<int16_t> numbers() {
  std::vector<int16_t> n;
  for (const BbsEntry& e : bbs_list) n.push_back(e.number);
  return n;
}

TEST_F(Top15, RankingByAverageWithTiesAndEmptyBbss) {
  run_site().netmail.nodes = {node(1, "One"), node(2, "Two"), node(3, "Three"), node(4, "Four")};
  write_players({player("a", 100, 1), player("b", 300, 1),   // 1: average 200, total 400
                 player("c", 200, 2),                         // 2: average 200, total 200
                 player("d", 4000000000u, 3), player("e", 4000000000u, 3),  // 3: total beyond 32 bits
                 player("x", 999, 9)});                       // BBS 9 is not in the league
  load_player_directory(ORDER_BY_BBS);
  // With 1 the BBSs go by average: 3 has 4000000000, 2 and 1 both have 200, and 4 has nobody and
  // comes last.
  rank_bbs_list(run_site(), 1);
  EXPECT_EQ((std::vector<int16_t>{3, 2, 1, 4}), numbers());  // equal averages: the later node first
  // The two players of node 3 add up to 8000000000. The average must come from that full sum: half
  // of a total held at 4294967295 would be only 2147483647.
  EXPECT_EQ(4000000000u, bbs_list[0].wealth);
  EXPECT_EQ(2u, bbs_list[0].players);
  EXPECT_EQ(0u, bbs_list[3].wealth);
  EXPECT_EQ(0u, bbs_list[3].players);
  // With 0 the totals decide, so node 1 with 400 now passes node 2 with 200.
  rank_bbs_list(run_site(), 0);
  EXPECT_EQ((std::vector<int16_t>{3, 1, 2, 4}), numbers());
  EXPECT_EQ(4294967295u, bbs_list[0].wealth);  // held at the largest value, not wrapped
  EXPECT_EQ(400u, bbs_list[1].wealth);
}

TEST_F(Top15, RankingWithoutNodesIsEmpty) {
  write_players({player("a", 100, 1)});
  load_player_directory(ORDER_BY_BBS);
  // A leftover entry goes in first, so the empty result proves that ranking clears the old list
  // even when there are no nodes.
  bbs_list.push_back(BbsEntry{});
  rank_bbs_list(run_site(), 1);
  EXPECT_TRUE(bbs_list.empty());
}

TEST_F(Top15, InsertPlacesBeforeTheFirstNotGreater) {
  insert_bbs_entry({1, 50, 1});
  insert_bbs_entry({2, 70, 1});
  // Passes the greater 70, meets the equal 50 of entry 1 and goes in before it, so among equals
  // the latest insertion stands first.
  insert_bbs_entry({3, 50, 1});
  // 2147483648 would be negative as a signed 32-bit number and sort last; its first place shows
  // that wealth is compared unsigned.
  insert_bbs_entry({4, 0x80000000u, 1});
  insert_bbs_entry({5, 10, 1});
  EXPECT_EQ((std::vector<int16_t>{4, 2, 3, 1, 5}), numbers());
}

TEST_F(Top15, NoPlayersGiveTitlesHeadingsAndRulesOnly) {
  // The second argument picks the set: 0 writes the TOP15 files for the current tournament, 1 the
  // LST15 files for the last one.
  make_top15_bulletins(run_job(), 0);
  for (const char* name : {"TOP15PLY.ASC", "TOP15PLY.ANS", "TOP15BBS.ASC", "TOP15BBS.ANS"})
    EXPECT_TRUE(exists(name)) << name;
  EXPECT_FALSE(exists("LST15PLY.ASC"));
  EXPECT_EQ(
      "\r\n\r\n          *** Top 15 Players of the Current Tournament Zarlo V1.10 Game ***\r\n\r\n"
      "  Rank  Player's Handle        Wealth        BBS Name                      \r\n" +
          std::string(79, '-') + "\r\n",
      read_file("TOP15PLY.ASC"));
  EXPECT_EQ(
      "\r\n\r\n          *** Top 15 BBSs of the Current Tournament Zarlo V1.10 Game ***\r\n\r\n"
      "  Rank  BBS Name                            Total Players   Average Wealth \r\n" +
          std::string(79, '-') + "\r\n",
      read_file("TOP15BBS.ASC"));
  std::string ans = read_file("TOP15PLY.ANS");
  EXPECT_EQ(0u, ans.find("\033[40m\033[2J"));
  EXPECT_NE(std::string::npos, ans.find("Top 15 Tournament Zarlo V1.10 Players in the Current Tournament\033[0m\r\n"));
  EXPECT_NE(std::string::npos, ans.find("\033[0;36m" + std::string(79, '\xC4') + "\r\n"));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Creating Top 15 Bulletins for the Tournament.\n\r\n\r"));
  EXPECT_NE(std::string::npos, out.find("All finished creating score files\n\r"));
}

TEST_F(Top15, ThreePlayersOfSeveralBbss) {
  run_site().bbs_number = 1;
  run_site().netmail.nodes = {node(1, "Listed One"), node(2, "Second Board")};
  // Alice plays on this BBS, so her row shows Home Board and not the node list's Listed One.
  // Carol's BBS 9 is no node: she keeps her player row but adds no BBS row. The two tie at 100,
  // and the later record comes first.
  write_players({player("Alice", 100, 1), player("Bob", 3000000000u, 2), player("Carol", 100, 9)});
  make_top15_bulletins(run_job(), 0);
  std::vector<std::string> rows = plain_rows("TOP15PLY.ASC");
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ("    1   Bob                  $3000000000   Second Board                       ", rows[0]);
  EXPECT_EQ("    2   Carol                $       100   BBS 9 (Unknown)                    ", rows[1]);
  EXPECT_EQ("    3   Alice                $       100   Home Board                         ", rows[2]);
  std::vector<std::string> bbss = plain_rows("TOP15BBS.ASC");
  // As a signed 32-bit number Bob's 3000000000 shows as 3000000000 - 4294967296 = -1294967296; his
  // player row keeps it unsigned.
  ASSERT_EQ(2u, bbss.size());
  // The BBS rows print the wealth signed.
  EXPECT_EQ("    1   Second Board                                 1        $-1294967296 ", bbss[0]);
  EXPECT_EQ("    2   Home Board                                   1        $       100 ", bbss[1]);
  std::string ans = read_file("TOP15PLY.ANS");
  EXPECT_NE(std::string::npos,
            ans.find("  \033[0;1;37m  1   \033[0;36mBob                  \033[0;1;34m$\033[0;36m3000000000   "
                     "\033[0;34mSecond Board                       \r\n"));
  std::string bbs_ans = read_file("TOP15BBS.ANS");
  EXPECT_NE(std::string::npos,
            bbs_ans.find("  \033[0;37m  1   \033[0;36mSecond Board                                 1        "
                         "\033[0;34m$\033[0;36m-1294967296 \r\n"));
}

TEST_F(Top15, FortyPlayersGiveFifteenRowsAndTheLastSet) {
  std::vector<PlayerRecord> records;
  for (int i = 0; i < 40; ++i) {
    char handle[21];
    std::snprintf(handle, sizeof handle, "Player%02d", i);
    records.push_back(player(handle, static_cast<uint32_t>(i * 10), 1));
  }
  // Wealth rises from 0 to 390 in steps of 10, so the fifteen best are Player39 down to Player25,
  // who has 250.
  write_players(records);
  run_site().netmail.nodes = {node(1, "Only")};
  write_file("LST15PLY.ANS", std::string(5000, 'x'));  // an older, longer bulletin
  make_top15_bulletins(run_job(), 1);
  EXPECT_FALSE(exists("TOP15PLY.ASC"));
  std::vector<std::string> rows = plain_rows("LST15PLY.ASC");
  ASSERT_EQ(15u, rows.size());
  EXPECT_EQ(0u, rows[0].find("    1   Player39             $       390"));
  EXPECT_EQ(0u, rows[14].find("   15   Player25             $       250"));
  std::string text = read_file("LST15PLY.ASC");
  EXPECT_NE(std::string::npos, text.find("*** Top 15 Players of the Last Tournament Zarlo V1.10 Game ***"));
  // An x left over would mean that the old 5000 bytes were written over without the file being cut
  // to its new length.
  EXPECT_EQ(std::string::npos, read_file("LST15PLY.ANS").find("xxxxx"));
  EXPECT_NE(std::string::npos, read_file("LST15BBS.ANS").find("BBS's in the Last Tournament"));
  // One dot per player row and per BBS row on the console.
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Writing player score files ..." + std::string(14, '.') + "\n\r"));
}

TEST_F(Top15, LinesEndInCrLfAndNamesCarryNoControlBytes) {
  // Names reach the bulletins from the node list and, for this BBS, from bbs_name, so both carry
  // control bytes here.
  run_site().netmail.nodes = {node(1, "Evil\033[2JBBS")};
  run_site().bbs_number = 2;
  run_site().bbs_name = "Home\x07";
  write_players({player("Bad\033[31mName", 5, 1), player("Bell\x07", 4, 2)});
  make_top15_bulletins(run_job(), 0);
  for (const char* name : {"TOP15PLY.ASC", "TOP15PLY.ANS", "TOP15BBS.ASC", "TOP15BBS.ANS"}) {
    std::string text = read_file(name);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << name << " at " << i;
      }
    }
    EXPECT_EQ(std::string::npos, text.find('\x07')) << name;
    // The banner's clear fills offsets 5 to 8, after the five-byte background code, so a search
    // from 10 can find only another one.
    EXPECT_EQ(std::string::npos, text.find("\033[2J", 10)) << name;  // only the banner's own clear
    EXPECT_EQ(std::string::npos, text.find("\033[31m")) << name;
  }
  // The escape byte is replaced by one space and the rest of the name stays.
  EXPECT_NE(std::string::npos, read_file("TOP15PLY.ASC").find("Bad [31mName"));
}

TEST_F(Top15, BannersKeepTheirLayout) {
  make_top15_bulletins(run_job(), 0);
  make_top15_bulletins(run_job(), 1);
  struct BannerCase {
    const char* file;
    const char* caption;
  } cases[] = {
      {"TOP15PLY.ANS", "Top 15 Tournament Zarlo V1.10 Players in the Current Tournament"},
      {"LST15PLY.ANS", "Top 15 Tournament Zarlo V1.10 Players in the Last Tournament"},
      {"TOP15BBS.ANS", "Top 15 Tournament Zarlo V1.10 BBS's in the Current Tournament"},
      {"LST15BBS.ANS", "Top 15 Tournament Zarlo V1.10 BBS's in the Last Tournament"},
  };
  for (const BannerCase& c : cases) {
    std::string text = read_file(c.file);
    size_t end = text.find("\033[0m\r\n");
    ASSERT_NE(std::string::npos, end) << c.file;
    // The first reset code closes the banner; its four bytes and the two of the line end make the
    // 6.
    std::string banner = text.substr(0, end + 6);
    EXPECT_EQ(0u, banner.find("\033[40m\033[2J")) << c.file;
    EXPECT_NE(std::string::npos, banner.find("\033[1;1H")) << c.file;
    EXPECT_NE(std::string::npos, banner.find("\033[5;2H")) << c.file;
    EXPECT_NE(std::string::npos, banner.find("\033[s")) << c.file;
    EXPECT_NE(std::string::npos, banner.find("\033[u")) << c.file;
    EXPECT_NE(std::string::npos, banner.find('\xC9')) << c.file;  // double-line corner
    EXPECT_NE(std::string::npos, banner.find('\xDB')) << c.file;  // block lettering
    EXPECT_NE(std::string::npos, banner.find(std::string("\033[6;")) ) << c.file;
    EXPECT_NE(std::string::npos, banner.find(std::string(c.caption) + "\033[0m\r\n")) << c.file;
    // Leaving off the closing line end, the banner holds no line feed: its rows are placed by
    // cursor codes.
    EXPECT_EQ(std::string::npos, banner.substr(0, banner.size() - 2).find('\n')) << c.file;
  }
}

}  // namespace
