// Three BBSs of one chain held in one process at once: each Site read from
// the same INTERBBS.CFG under its own address, each job reporting to its own
// lines.  The league's answers come from the Site a call is handed, so one
// BBS's view never leaks into another's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/report.h"
#include "gamesdk/league_config.h"
#include "gamesdk/site.h"
#include "league/league_exchange.h"
#include "league/league_job.h"
#include "league/league_membership.h"
#include "league/package_authority.h"
#include "records/player_file.h"
#include "tests/harness/unit_game_dir.h"

namespace {

// The chain 1 - 2 - 3: BBS 1 serves 2, BBS 2 serves 3.
constexpr const char* kChain =
    "LinkWith 1:1/1\nLinkNumber 1\nLinkName One\nLinkHost 2\n"
    "LinkWith 1:1/2\nLinkNumber 2\nLinkName Two\nLinkHost 3\n"
    "LinkWith 1:1/3\nLinkNumber 3\nLinkName Three\n";

struct Lines {
  std::vector<std::string> console, log;
  Report report() {
    return Report([this](const std::string& text) { console.push_back(text); },
                  [this](const std::string& line) { log.push_back(line); });
  }
};

std::vector<int> numbers_of(const std::vector<LeagueNode>& nodes) {
  std::vector<int> numbers;
  for (const LeagueNode& node : nodes) numbers.push_back(node.number);
  return numbers;
}

class ThreeSites : public UnitGameDir {
 protected:
  Site sites[3];
  Lines lines[3];

  void SetUp() override {
    UnitGameDir::SetUp();
    write_file("INTERBBS.CFG", kChain);
    const char* names[3] = {"One's own name", "Two's own name", "Three's own name"};
    for (int i = 0; i < 3; ++i) {
      Site& site = sites[i];
      std::snprintf(site.config.this_bbs_address, sizeof site.config.this_bbs_address, "1:1/%d", i + 1);
      std::snprintf(site.config.league, sizeof site.config.league, "001");
      site.bbs_name = names[i];
      ASSERT_EQ(load_league(site, lines[i].report(), true), 0);
    }
  }
};

TEST_F(ThreeSites, EachKeepsItsOwnNumberLinksAndRoutes) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sites[i].bbs_number, i + 1) << "the BBS at 1:1/" << i + 1;

  struct RouteCase {
    int site;     // index into sites
    int routing;  // 0: a new package, 1: one forwarded
    int origin;
    std::vector<int> to;
  };
  const RouteCase cases[] = {
      {0, 0, 1, {2}},    {1, 0, 2, {1, 3}}, {2, 0, 3, {2}},
      {1, 1, 1, {3}},    {1, 1, 3, {1}},    {0, 1, 2, {}},  {2, 1, 2, {}},
  };
  for (const RouteCase& c : cases)
    EXPECT_EQ(numbers_of(package_destinations(sites[c.site], c.routing, c.origin)), c.to)
        << "BBS " << c.site + 1 << ", routing " << c.routing << " from " << c.origin;
}

TEST_F(ThreeSites, EachNamesItselfAndJudgesItsOwnSenders) {
  for (int i = 0; i < 3; ++i) {
    for (int n = 1; n <= 3; ++n) {
      const std::string expected = n == i + 1 ? sites[i].bbs_name : std::string(sites[i].node_by_number(n)->name);
      EXPECT_EQ(bbs_name(sites[i], static_cast<int16_t>(n)), expected) << "BBS " << n << " as BBS " << i + 1 << " names it";
    }
  }
  // A bundle from BBS 3 comes from a BBS that passes packages on at 2
  // only; a package naming BBS 2 as its sender is refused at 2 alone.
  EXPECT_EQ(bundle_sender_refusal(sites[1], sender_of_address(sites[1], "1:1/3")), "");
  EXPECT_NE(bundle_sender_refusal(sites[0], sender_of_address(sites[0], "1:1/3")), "");
  EXPECT_NE(sender_refusal(sites[1], sender_of_address(sites[1], "1:1/2")), "");
  EXPECT_EQ(sender_refusal(sites[0], sender_of_address(sites[0], "1:1/2")), "");
  EXPECT_EQ(sender_refusal(sites[2], sender_of_address(sites[2], "1:1/2")), "");
}

TEST_F(ThreeSites, EachJobReportsToItsOwnLines) {
  // A fourth BBS whose address the chain does not list: its job alone says so.
  Site stray;
  std::snprintf(stray.config.this_bbs_address, sizeof stray.config.this_bbs_address, "1:1/9");
  std::snprintf(stray.config.league, sizeof stray.config.league, "001");
  Lines stray_lines;
  ASSERT_EQ(load_league(stray, stray_lines.report(), true), 0);
  LeagueJob jobs[2] = {LeagueJob(sites[1], lines[1].report()), LeagueJob(stray, stray_lines.report())};
  for (LeagueJob& job : jobs) report_league_membership(job);

  EXPECT_EQ(stray.bbs_number, 0);
  EXPECT_TRUE(lines[1].console.empty()) << "BBS 2 is listed: " << lines[1].console.front();
  ASSERT_FALSE(stray_lines.log.empty());
  EXPECT_NE(stray_lines.log.back().find("1:1/9"), std::string::npos) << stray_lines.log.back();
  EXPECT_TRUE(lines[0].log.empty() && lines[2].log.empty()) << "the other jobs heard nothing";
}

}  // namespace
