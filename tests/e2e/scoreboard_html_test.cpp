// The HTML scoreboard as a web visitor gets it: the real program's BULLETINS
// and MAINTAIN jobs write the pages on one BBS of a three-BBS league, a
// headless Chromium renders them at desktop and at phone width, and the
// rows, their order and the names are read back from the browser's DOM.
// Handles and BBS names that try to be markup, and CP437 bytes, must arrive
// as text; tidy must find nothing to say about the page.
//
// Chromium and tidy are installed by scripts/test.sh (scripts/install-deps.sh
// chromium tidy); a check that needs one of them is skipped, naming it, only
// on a machine without it.  ZR_KEEP=1 keeps the game directory, screenshots
// included (www/*.png), for a look.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "league/route_record.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"
#include "tests/harness/programs.h"
#include "tests/e2e/html_pages.h"

namespace harness {
namespace {

constexpr int kJobTimeoutMs = 30000;

struct Node {
  int number;
  const char* address;
  const char* name;  // CP437 bytes, as INTERBBS.CFG holds them
};
constexpr Node kHarbour = {1, "1:1/1", "Caf\x82 Harbour"};
constexpr Node kMountain = {7, "1:1/7", "Mountain Top BBS"};  // this BBS
constexpr Node kDesert = {4, "1:1/4", "Desert'<i>Oasis</i>"};
constexpr Node kNodes[] = {kHarbour, kMountain, kDesert};
constexpr const char* kSystemName = "Mountain \"Top\" & BBS";  // what this BBS calls itself

struct Player {
  std::string handle;  // CP437 bytes
  const Node* home;
  uint32_t wealth;
  int won;
};

// Seventeen players, richest first, so that the top 15 leaves two out.
// Averages: Desert 5000 (one player), Harbour 3500 (two), Mountain 1382
// (fourteen, 19350 in all).
const std::vector<Player>& players() {
  static const std::vector<Player> all = [] {
    std::vector<Player> p = {
        {"<script>x()</script>", &kDesert, 5000, 12},
        {"\"><img onerror=x()>", &kHarbour, 4200, 9},
        {"&amp;Co", &kMountain, 3900, 8},
        {"\x80\x9A\xE1 \xDB\xB2", &kMountain, 3100, 7},
        {"Anchor", &kHarbour, 2800, 6},
        {"Summit", &kMountain, 2500, 5},
        {"Ridge", &kMountain, 2100, 4},
    };
    for (int i = 0; i < 10; ++i) {
      char handle[16];
      std::snprintf(handle, sizeof handle, "Scree%02d", i + 1);
      p.push_back({handle, &kMountain, static_cast<uint32_t>(1000 - 50 * i), i % 3});
    }
    return p;
  }();
  return all;
}

// What this BBS's pages call a BBS: its own name for itself.
std::string shown_bbs(const Node& n) { return n.number == kMountain.number ? kSystemName : n.name; }

// The player rows as a browser shows them (UTF-8): rank, handle, wealth, won, BBS.
Rows expected_player_rows() {
  Rows rows;
  for (const Player& p : players()) {
    if (rows.size() == 15) break;
    rows.push_back({std::to_string(rows.size() + 1), cp437_to_utf8(p.handle), "$" + std::to_string(p.wealth),
                    std::to_string(p.won), cp437_to_utf8(shown_bbs(*p.home))});
  }
  return rows;
}

Rows expected_bbs_rows() {
  return {{"1", cp437_to_utf8(kDesert.name), "1", "$5000"},
          {"2", cp437_to_utf8(kHarbour.name), "2", "$3500"},
          {"3", cp437_to_utf8(kSystemName), "14", "$1382"}};
}

// In the league file's order; only Harbour's package has arrived.
Rows expected_route_rows() {
  return {{"1", cp437_to_utf8(kHarbour.name), "12/20/26 10:11:12", "01:02", "1.10"},
          {"7", cp437_to_utf8(kSystemName), "this BBS", "", "1.10"},
          {"4", cp437_to_utf8(kDesert.name), "No data available", "", ""}};
}

// The width and height a PNG's header gives; {0, 0} when it is no PNG.
std::pair<uint32_t, uint32_t> png_size(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// A page of the test's own (never the scoreboard) that loads the scoreboard
// in a frame of the phone's width and writes into its DOM how wide the page
// and each table box are against the width they have.
std::string overflow_probe(const std::string& page_url, const Width& w) {
  return "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"" + page_url +
         "\" style=\"border:0;width:" + std::to_string(w.width) + "px;height:" + std::to_string(w.height) +
         "px\"></iframe><script>\n"
         "document.getElementById('f').addEventListener('load', function () {\n"
         "  var d = this.contentDocument, out = [];\n"
         "  if (!d) out.push('no access to the page');\n"
         "  else {\n"
         "    var e = d.documentElement;\n"
         "    if (e.scrollWidth > e.clientWidth) out.push('page ' + e.scrollWidth + ' > ' + e.clientWidth);\n"
         "    d.querySelectorAll('div.table').forEach(function (t) {\n"
         "      if (t.scrollWidth > t.clientWidth)\n"
         "        out.push(t.firstElementChild.id + ' ' + t.scrollWidth + ' > ' + t.clientWidth);\n"
         "    });\n"
         "    out.push('tables ' + d.querySelectorAll('div.table').length);\n"
         "  }\n"
         "  var p = document.createElement('pre');\n"
         "  p.id = 'probe';\n"
         "  p.textContent = out.join('; ');\n"
         "  document.body.appendChild(p);\n"
         "});\n</script></body></html>\n";
}

// ---- The league BBS.

class HtmlScoreboard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("netmail");
    dir_.make_dir("inbound");
    dir_.make_dir("www");
    dir_.config.system_name = kSystemName;
    dir_.config.length = "30";
    dir_.config.league = "001";
    dir_.config.this_bbs_address = kMountain.address;
    dir_.config.netmail_dir = dir_.path() + "netmail";
    dir_.config.inbound_dir = dir_.path() + "inbound/";
    // A keyword no build knows stays harmless beside the new ones.
    dir_.config.extra_lines = {"HTMLScoreboard Yes", "HTMLScoreboardDir www", "SomeLaterKeyword 42"};
    dir_.write_config();
    InterBbsFile league;
    for (const Node& n : kNodes) league.nodes.push_back({n.address, n.number, n.name, "", ""});
    dir_.write_interbbs(league);
    std::string file;
    for (const Player& p : players()) {
      PlayerRecord r;
      std::snprintf(r.handle, sizeof r.handle, "%s", p.handle.c_str());
      std::snprintf(r.real_name, sizeof r.real_name, "Real %s", p.handle.c_str());
      r.home_bbs = static_cast<int16_t>(p.home->number);
      r.wealth = p.wealth;
      r.games_won = static_cast<int16_t>(p.won);
      file = player_dat::appended(file, r);
    }
    dir_.write_file("PLAYER.DAT", file);
    write_routeinf();
    set_day(2);
    dir_.stamp_today();
  }

  // Harbour's package made 12/20/26 10:11:12 took 3725 seconds; nothing from Desert.
  void write_routeinf() {
    std::string slots(ROUTEINF_SLOTS * ROUTE_RECORD_SIZE, '0');
    RouteRecord r;
    std::snprintf(r.packet_date, sizeof r.packet_date, "12/20/26");
    std::snprintf(r.packet_time, sizeof r.packet_time, "10:11:12");
    r.created = 1000;
    r.arrived = 1000 + 3725;
    r.route_seconds = 3725;
    std::snprintf(r.version, sizeof r.version, "1.10");
    r.bbs_number = static_cast<int16_t>(kHarbour.number);
    r.reserved = 1;
    uint8_t bytes[ROUTE_RECORD_SIZE];
    encode_route_record(r, bytes);
    slots.replace(kHarbour.number * ROUTE_RECORD_SIZE, ROUTE_RECORD_SIZE, reinterpret_cast<char*>(bytes),
                  ROUTE_RECORD_SIZE);
    dir_.write_file("ROUTEINF.DAT", slots);
  }

  void set_day(int day) { dir_.write_file("CURRENT.DAY", std::string{static_cast<char>(day), 0}); }

  void run(const std::string& mode) {
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.args = std::vector<std::string>{mode};
    ScriptedCaller job(dir_, o);
    std::optional<int> code = job.wait_exit(kJobTimeoutMs);
    ASSERT_TRUE(code.has_value()) << mode << " did not end";
    ASSERT_EQ(0, *code) << mode << "\n" << job.raw_output();
  }

  std::string url(const std::string& name) const { return "file://" + dir_.file(name); }

  GameDir dir_;
};

TEST_F(HtmlScoreboard, BrowserShowsTheRowsInOrderAtDesktopAndPhoneWidth) {
  run("BULLETINS");
  ASSERT_TRUE(dir_.exists("www/TOP15.HTM"));
  EXPECT_FALSE(dir_.exists("TOP15.HTM"));  // HTMLScoreboardDir sent it elsewhere
  EXPECT_FALSE(dir_.exists("www/TOP15.HTM.TMP"));
  EXPECT_TRUE(dir_.exists("TOP15PLY.ANS"));  // the bulletins as before
  Browser browser;
  if (!browser.found()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh chromium)";
  for (const Width& w : {kDesktop, kPhone}) {
    SCOPED_TRACE(w.name);
    std::optional<std::string> dom = browser.dump_dom(url("www/TOP15.HTM"), w, dir_.path());
    ASSERT_TRUE(dom.has_value()) << dir_.read_file("chromium.err");
    EXPECT_EQ(expected_player_rows(), table_rows(*dom, "players"));
    EXPECT_EQ(expected_bbs_rows(), table_rows(*dom, "bbss"));
    EXPECT_EQ(expected_route_rows(), table_rows(*dom, "routes"));
    EXPECT_NE(std::string::npos, dom->find("Day <b>2</b> of <b>30</b>.")) << *dom;
    EXPECT_NE(std::string::npos, dom->find("No tournament has ended here yet."));
    std::string png = dir_.file(std::string("www/") + w.name + ".png");
    ASSERT_TRUE(browser.screenshot(url("www/TOP15.HTM"), w, dir_.path(), png)) << dir_.read_file("chromium.err");
    std::pair<uint32_t, uint32_t> size = png_size(dir_.read_file(std::string("www/") + w.name + ".png"));
    EXPECT_EQ(static_cast<uint32_t>(w.width), size.first);
  }
  // At the phone's width neither the page nor any table needs sideways scrolling.
  dir_.write_file("probe.html", overflow_probe(url("www/TOP15.HTM"), kPhone));
  std::optional<std::string> probe = browser.dump_dom(url("probe.html"), kPhone, dir_.path(), true);
  ASSERT_TRUE(probe.has_value()) << dir_.read_file("chromium.err");
  EXPECT_NE(std::string::npos, probe->find("<pre id=\"probe\">tables 3</pre>")) << *probe;
}

TEST_F(HtmlScoreboard, HostileNamesArriveAsTextNeverAsMarkup) {
  run("BULLETINS");
  std::string page = dir_.read_file("www/TOP15.HTM");
  ASSERT_FALSE(page.empty());
  struct Escaped {
    const char* raw;   // the name's bytes in the files
    const char* page;  // how the page must carry them
  } cases[] = {
      {"<script>x()</script>", "&lt;script&gt;x()&lt;/script&gt;"},
      {"\"><img onerror=x()>", "&quot;&gt;&lt;img onerror=x()&gt;"},
      {"&amp;Co", "&amp;amp;Co"},
      {"\x80\x9A\xE1 \xDB\xB2", "\xC3\x87\xC3\x9C\xC3\x9F \xE2\x96\x88\xE2\x96\x93"},  // ÇÜß █▓
      {"Caf\x82 Harbour", "Caf\xC3\xA9 Harbour"},
      {"Desert'<i>Oasis</i>", "Desert&#39;&lt;i&gt;Oasis&lt;/i&gt;"},
      {"Mountain \"Top\" & BBS", "Mountain &quot;Top&quot; &amp; BBS"},
  };
  for (const Escaped& c : cases) EXPECT_NE(std::string::npos, page.find(c.page)) << c.page;
  std::string stray;
  EXPECT_TRUE(only_own_elements(page, &stray)) << stray;
  EXPECT_TRUE(valid_utf8(page));
  EXPECT_EQ(page.end(), std::find_if(page.begin(), page.end(), [](unsigned char b) { return b < 32 && b != '\n'; }));
  Browser browser;
  if (!browser.found()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh chromium)";
  std::optional<std::string> dom = browser.dump_dom(url("www/TOP15.HTM"), kDesktop, dir_.path());
  ASSERT_TRUE(dom.has_value()) << dir_.read_file("chromium.err");
  EXPECT_TRUE(only_own_elements(*dom, &stray)) << stray;
  // Each name is one cell's whole text, nothing of it taken as a tag.
  Rows rows = table_rows(*dom, "players");
  ASSERT_GE(rows.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(cp437_to_utf8(players()[i].handle), rows[i].at(1));
  EXPECT_NE(std::string::npos, dom->find("<title>Tournament Zarlo V1.10 \xE2\x80\x93 Top 15, Current Tournament "
                                         "\xE2\x80\x93 Mountain \"Top\" &amp; BBS</title>"));
}

TEST_F(HtmlScoreboard, TournamentEndKeepsTheFinalStandingsAndEveryPageValidates) {
  run("BULLETINS");
  std::string running = dir_.read_file("www/TOP15.HTM");
  // The last day is over: the maintenance ends the tournament.
  set_day(30);
  std::remove(dir_.file("QEL_ZR_D.DAT").c_str());
  run("MAINTAIN");
  ASSERT_TRUE(dir_.exists("www/LST15.HTM"));
  std::string last = dir_.read_file("www/LST15.HTM");
  EXPECT_EQ(expected_player_rows(), table_rows(last, "players"));
  EXPECT_EQ(expected_bbs_rows(), table_rows(last, "bbss"));
  EXPECT_NE(std::string::npos, last.find("Ended after <b>30</b> days."));
  EXPECT_NE(std::string::npos, last.find("<a href=\"TOP15.HTM\">"));
  run("BULLETINS");
  std::string fresh = dir_.read_file("www/TOP15.HTM");
  EXPECT_EQ((Rows{{"No players yet."}}), table_rows(fresh, "players"));
  EXPECT_NE(std::string::npos, fresh.find("<a href=\"LST15.HTM\">LST15.HTM</a>"));
  // The maintenance wrote the league table beside them; nothing is half-made.
  EXPECT_EQ((std::vector<std::string>{"LEAGUE.HTM", "LST15.HTM", "TOP15.HTM"}), dir_.list_files("www"));

  std::string tidy = find_program("tidy");
  if (tidy.empty()) GTEST_SKIP() << "tidy is not installed (scripts/install-deps.sh tidy)";
  dir_.write_file("running.htm", running);
  for (const char* page : {"running.htm", "www/LST15.HTM", "www/TOP15.HTM", "www/LEAGUE.HTM"}) {
    SCOPED_TRACE(page);
    std::string report = dir_.file("tidy.txt");
    std::optional<int> code = run_program({tidy, "-q", "-e", dir_.file(page)}, report, report, kJobTimeoutMs);
    EXPECT_EQ(0, code.value_or(-1)) << dir_.read_file("tidy.txt");
    EXPECT_EQ("", dir_.read_file("tidy.txt"));
  }
}

}  // namespace
}  // namespace harness
