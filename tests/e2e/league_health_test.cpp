// The coordinator's league table, as the real program's LEAGUE job prints it
// and writes it as LEAGUE.HTM: a signed league whose members are on time,
// late, refused, unsigned, on an old build, without a listed key, or never
// heard from, after the INBOUND job has taken (or refused) what they sent.
// Every row of the console table and of the page is checked; the page must
// validate (tidy) and show the same rows in a browser (Chromium), and names
// and reasons must arrive as text.
#include <gtest/gtest.h>

#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "gamesdk/crypto.h"
#include "league/league_test_support.h"
#include "league/route_record.h"
#include "tests/e2e/html_pages.h"
#include "tests/harness/harness.h"
#include "tests/harness/programs.h"

namespace harness {
namespace {

// Applies to each job started through run() and to tidy separately, so the whole test may take
// several times as long.
constexpr int kJobTimeoutMs = 30000;

using league_test::make_zip;
using league_test::signed_by;
using league_test::TestKey;
using league_test::ZipEntry;

// The number is used in several places at once: as the last part of the address, as the index into
// keys_, as the slot in ROUTEINF.DAT, as part of the package's file name and as the number that
// starts a console row.
struct Member {
  int number;
  const char* name;  // CP437 bytes, as INTERBBS.CFG holds them
};
constexpr Member kCoordinator = {1, "Zarlo Central"};
constexpr Member kOnTime = {2, "Harbour"};
constexpr Member kLate = {3, "Late \"Ridge\""};
constexpr Member kRefused = {4, "Rock<i>y</i> & Co"};
constexpr Member kUnsigned = {5, "Plain Plains"};
constexpr Member kOldBuild = {6, "Old Mill"};
constexpr Member kNoKey = {7, "Keyless Dunes"};
constexpr Member kSilent = {8, "Silent Moor"};
// The order here is the order of the blocks in INTERBBS.CFG. A new member's number must stay below
// the size of keys_, which is indexed by it.
constexpr Member kMembers[] = {kCoordinator, kOnTime, kLate, kRefused, kUnsigned, kOldBuild, kNoKey, kSilent};

std::string address(const Member& m) { return "1:1/" + std::to_string(m.number); }

// The local date `days_ago` days before today at `hour`:00:00, as a time
// and as "MM/DD/YY" and "HH:MM:SS".
struct Stamp {
  // The same instant as `date` and `time`, in seconds since the epoch.
  int32_t created;
  std::string date, time;
};
// Works on calendar fields rather than by subtracting 24-hour blocks, so the hour comes out as
// asked even when the clocks changed in between.
Stamp local_stamp(int days_ago, int hour) {
  time_t now = ::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  t.tm_mday -= days_ago;
  t.tm_hour = hour;
  t.tm_min = 0;
  t.tm_sec = 0;
  // With -1, mktime works out for itself whether summer time holds on the target day, instead of
  // carrying over today's setting.
  t.tm_isdst = -1;
  // mktime brings a day of the month below 1 back into range: four days before 2 March gives day
  // -2, which becomes 26 February in a common year.
  time_t at = mktime(&t);
  localtime_r(&at, &t);
  char date[16], clock[16];
  std::strftime(date, sizeof date, "%m/%d/%y", &t);
  std::strftime(clock, sizeof clock, "%H:%M:%S", &t);
  return {static_cast<int32_t>(at), date, clock};
}

// Local time, in the form in which the table prints its made and arrived columns.
std::string mmddyy_hhmmss(int64_t seconds) {
  time_t at = static_cast<time_t>(seconds);
  struct tm t;
  localtime_r(&at, &t);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &t);
  return text;
}

// The stored record of a package's origin. The text fields have fixed sizes, so snprintf cuts what
// does not fit and keeps the closing zero. `arrived` is not set here: the test later reads it from
// what the INBOUND job stored.
std::string stamp_bytes(int maker, const Stamp& s, const char* version) {
  RouteRecord r;
  std::snprintf(r.packet_date, sizeof r.packet_date, "%s", s.date.c_str());
  std::snprintf(r.packet_time, sizeof r.packet_time, "%s", s.time.c_str());
  r.created = s.created;
  std::snprintf(r.version, sizeof r.version, "%s", version);
  r.bbs_number = static_cast<int16_t>(maker);
  r.reserved = 1;
  uint8_t b[ROUTE_RECORD_SIZE];
  encode_route_record(r, b);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

// SetUp builds the coordinator's directory and a signed league. A test then drops packages with
// arrive(), lets run("INBOUND") process them, and compares the output of run("LEAGUE") with its
// own expectations, taking the arrival times from arrived(), which has something to read only
// after INBOUND.
class LeagueTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.make_dir("netmail");
    dir_.make_dir("inbound");
    dir_.make_dir("www");
    dir_.config.system_name = kCoordinator.name;
    dir_.config.league = "001";
    dir_.config.this_bbs_address = address(kCoordinator);
    dir_.config.netmail_dir = dir_.path() + "netmail";
    dir_.config.inbound_dir = dir_.path() + "inbound/";
    dir_.config.extra_lines = {"HTMLScoreboard Yes", "HTMLScoreboardDir www"};
    dir_.write_config();
    dir_.stamp_today();
    // Keys are made for every slot, but not all are listed: the coordinator's comes from KEYGEN
    // instead, and the one of kNoKey stays out of INTERBBS.CFG.
    for (TestKey& k : keys_) ASSERT_TRUE(ed25519_make_key(&k.secret, &k.pub));
    InterBbsFile league;
    // Written first without any keys, because the coordinator's public key is read only after
    // KEYGEN has run; the file is written again below with the keys filled in.
    for (const Member& m : kMembers) league.nodes.push_back({address(m), m.number, m.name, "", "", ""});
    dir_.write_interbbs(league);
    run("KEYGEN");
    for (InterBbsNode& node : league.nodes) {
      // 32 key bytes become 64 hex digits. The node of kNoKey matches neither branch and keeps its
      // empty key, which its row must show as "not listed".
      if (node.number == kCoordinator.number) node.key = dir_.league_public_key();
      else if (node.number != kNoKey.number) node.key = hex_text(keys_[node.number].pub.data(), 32);
    }
    dir_.write_interbbs(league);
  }

  // The package `maker` sends this BBS: its stamp, and its signature with
  // `key` unless it is sent unsigned.
  void arrive(const Member& maker, const Stamp& s, const char* version, const TestKey* key) {
    std::vector<ZipEntry> entries = {{"QEL_ZR_R.DAT", stamp_bytes(maker.number, s, version)},
                                     {"FROMBBS.DAT", address(maker) + "\n"}};
    // The signature names `maker` whatever key is passed, so a foreign key gives a package that
    // claims to be from a member but does not verify against the listed key.
    if (key) entries = signed_by(entries, maker.number, *key);
    // One name for each member: 10 + 4 gives ZR010114.001 for BBS 4, the name looked for in
    // REFUSED later. A second package from the same member would replace the first.
    dir_.write_file("inbound/ZR0101" + std::to_string(10 + maker.number) + ".001", make_zip(entries));
  }

  std::string run(const std::string& mode) { return run_sysop_job(dir_, {mode}, 0, kJobTimeoutMs); }

  // When ROUTEINF.DAT says the package of `m` arrived, as the table shows it.
  std::string arrived(const Member& m) {
    // The arrival time comes from the program's clock, so the test cannot know it beforehand.
    // Slots count from 0: the record of BBS 2 is the third, and the file must hold at least three
    // records for it. A shorter file gives an empty text.
    std::string slots = dir_.read_file("ROUTEINF.DAT");
    if (slots.size() < static_cast<size_t>(m.number + 1) * ROUTE_RECORD_SIZE) return "";
    RouteRecord r;
    decode_route_record(reinterpret_cast<const uint8_t*>(slots.data()) + m.number * ROUTE_RECORD_SIZE, &r);
    return mmddyy_hhmmss(r.arrived);
  }

  GameDir dir_;
  // Indexed by member number, 1 to 8; slot 0 belongs to no member.
  TestKey keys_[9];
};

// The console's two (or three) lines of a row, from the line that starts
// with its number on.
std::vector<std::string> console_row(const std::string& out, int number, size_t lines) {
  // Splits the output into lines; a last line without a newline counts too.
  std::vector<std::string> all;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    all.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  // The number is set in three places with two blanks after it, so BBS 4 is looked for as "  4  ",
  // the five characters compared below. The first matching line wins.
  char head[8];
  std::snprintf(head, sizeof head, "%3d  ", number);
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].compare(0, 5, head) == 0)
      return std::vector<std::string>(all.begin() + i, all.begin() + std::min(all.size(), i + lines));
  // No such row: the empty list makes the caller's comparison fail and show the output.
  return {};
}

// Cuts first and fills afterwards, so the result is exactly `width` characters and the subtraction
// cannot go below zero.
std::string padded(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  return s + std::string(width - s.size(), ' ');
}

TEST_F(LeagueTable, EachKindOfTroubleHasItsRowOnTheConsoleAndOnThePage) {
  // Midnight today is never later than now, whatever the hour of the test run, so the stamp does
  // not lie in the future.
  const Stamp today = local_stamp(0, 0), four_days_ago = local_stamp(4, 12);
  arrive(kOnTime, today, "1.10", &keys_[kOnTime.number]);
  arrive(kLate, four_days_ago, "1.10", &keys_[kLate.number]);
  // This key is listed for nobody; the package signed with it still claims BBS 4.
  TestKey forger;
  ASSERT_TRUE(ed25519_make_key(&forger.secret, &forger.pub));
  arrive(kRefused, today, "1.10", &forger);
  arrive(kUnsigned, today, "1.10", nullptr);
  arrive(kOldBuild, today, "1.09", &keys_[kOldBuild.number]);
  run("INBOUND");
  EXPECT_TRUE(dir_.exists("REFUSED/ZR010114.001.WHY"));
  EXPECT_TRUE(dir_.exists("REFUSED/ZR010115.001.WHY"));
  // A refusal the log alone still tells (its package was moved out of
  // REFUSED), and one of last month, which no longer counts.
  const std::string log_name = dir_.exists("QEL0.LOG") ? "QEL0.LOG" : "QEL1.LOG";
  ASSERT_TRUE(dir_.exists(log_name));
  // The log lines below carry a day and a month but no year. Two days back is meant to count as
  // recent, thirty days back is not.
  time_t two_days_ago = ::time(nullptr) - 2 * 24 * 3600, last_month = ::time(nullptr) - 30 * 24 * 3600;
  char line[300];
  struct tm t;
  localtime_r(&two_days_ago, &t);
  // BBS 6 has had a good package accepted, so the one refusal its row must show can come only from
  // this log line. strftime fills in the date and copies the remaining text as it stands.
  std::strftime(line, sizeof line, "> %d %b %H:%M:%S QEL_ZR Package ZR019916.001 from 1:1/6 refused: its member "
                                   "QEL_ZR_P.DAT is not as it was signed; kept in REFUSED\n", &t);
  // Joined to the log now, because the next strftime writes over `line`.
  std::string log = dir_.read_file(log_name) + line;
  localtime_r(&last_month, &t);
  std::strftime(line, sizeof line, "> %d %b %H:%M:%S QEL_ZR Package ZR019917.001 from 1:1/6 refused: an old "
                                   "one; kept in REFUSED\n", &t);
  dir_.write_file(log_name, log + line);

  const std::string out = run("LEAGUE");
  const std::string signature_refusal = "its signature is not BBS 4's";
  const std::string unsigned_refusal = "it carries no signature, and the league is signed";
  const std::string member_refusal = "its member QEL_ZR_P.DAT is not as it was signed";
  struct Row {
    Member member;
    std::string made, arrived, late, version, key, signing;
    int refused;
    std::string reason;
  };
  const std::string made_today = today.date + " " + today.time;
  // A refused package leaves no stamp, so BBSs 4 and 5 read "never heard from" although something
  // came from them. BBS 6 counts one refusal, not two, since last month's line must be left out.
  const std::vector<Row> rows = {
      {kCoordinator, "this BBS", "", "", "1.10", "listed", "signs", 0, ""},
      {kOnTime, made_today, arrived(kOnTime), "on time", "1.10", "listed", "signs", 0, ""},
      {kLate, four_days_ago.date + " " + four_days_ago.time, arrived(kLate), "3 nights", "1.10", "listed", "signs", 0,
       ""},
      {kRefused, "never heard from", "", "-", "", "listed", "bad signature", 1, signature_refusal},
      {kUnsigned, "never heard from", "", "-", "", "listed", "unsigned", 1, unsigned_refusal},
      {kOldBuild, made_today, arrived(kOldBuild), "on time", "1.09*", "listed", "signs", 1, member_refusal},
      {kNoKey, "never heard from", "", "-", "", "not listed", "not known", 0, ""},
      {kSilent, "never heard from", "", "-", "", "listed", "not known", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.member.name);
    // Guards the expectation itself: if ROUTEINF.DAT held no record, an empty expected time would
    // match an empty column and the row would pass.
    if (r.member.number != kCoordinator.number && r.made != "never heard from") EXPECT_NE("", r.arrived);
    char first[200];
    // Each column is both padded and cut to its width. A date and time such as "03/02/25 00:00:00"
    // fills its 17 characters exactly.
    std::snprintf(first, sizeof first, "%3d  %-18.18s %-17.17s  %-17.17s %-9.9s %s", r.member.number, r.member.name,
                  r.made.c_str(), r.arrived.c_str(), r.late.c_str(), r.version.c_str());
    std::string first_line = first;
    // Blanks left by empty columns at the end are dropped, as in a row without a version; the row
    // number ensures that something remains.
    first_line.erase(first_line.find_last_not_of(' ') + 1);
    std::vector<std::string> expected = {first_line, "     " + padded(r.key, 22) + " " + padded(r.signing, 15) + " " +
                                                    std::to_string(r.refused)};
    if (!r.reason.empty()) expected.push_back("       latest: " + r.reason);
    EXPECT_EQ(expected, console_row(out, r.member.number, expected.size())) << out;
  }
  EXPECT_NE(std::string::npos, out.find("* another version than this BBS's 1.10")) << out;
  EXPECT_NE(std::string::npos, out.find("table is the one that sees the whole league.")) << out;
  EXPECT_NE(std::string::npos, dir_.read_file(log_name).find("Showing the league table"));

  ASSERT_TRUE(dir_.exists("www/LEAGUE.HTM"));
  const std::string page = dir_.read_file("www/LEAGUE.HTM");
  Rows page_rows;
  // The page is expected to hold the full texts, without the console's cutting and padding, and an
  // empty last cell where there is no reason.
  for (const Row& r : rows)
    page_rows.push_back({std::to_string(r.member.number), r.member.name, r.made, r.arrived, r.late, r.version, r.key,
                         r.signing, std::to_string(r.refused), r.reason});
  EXPECT_EQ(page_rows, table_rows(page, "league"));
  // Names that try to be markup arrive as text.
  EXPECT_NE(std::string::npos, page.find("Rock&lt;i&gt;y&lt;/i&gt; &amp; Co"));
  // table_rows is compared with the plain names, so the escaped form is looked for in the page
  // source itself.
  EXPECT_NE(std::string::npos, page.find("Late &quot;Ridge&quot;"));
  std::string stray;
  EXPECT_TRUE(only_own_elements(page, &stray)) << stray;
  EXPECT_TRUE(valid_utf8(page));

  std::string tidy = find_program("tidy");
  // The skip ends the test here, so without tidy the browser part does not run either; the checks
  // above have been made by then.
  if (tidy.empty()) GTEST_SKIP() << "tidy is not installed (scripts/install-deps.sh tidy)";
  std::string report = dir_.file("tidy.txt");
  // tidy ends with 0 only when it has neither warnings nor errors, and the report must be empty as
  // well. The -1 stands for a run that gave no exit code.
  std::optional<int> code = run_program({tidy, "-q", "-e", dir_.file("www/LEAGUE.HTM")}, report, report, kJobTimeoutMs);
  EXPECT_EQ(0, code.value_or(-1)) << dir_.read_file("tidy.txt");
  EXPECT_EQ("", dir_.read_file("tidy.txt"));

  Browser browser;
  if (!browser.found()) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh chromium)";
  std::optional<std::string> dom = browser.dump_dom("file://" + dir_.file("www/LEAGUE.HTM"), kPhone, dir_.path());
  ASSERT_TRUE(dom.has_value()) << dir_.read_file("chromium.err");
  // The same rows once more, now from the document as the browser built it, which shows that its
  // parser reads the markup as table_rows did from the source.
  EXPECT_EQ(page_rows, table_rows(*dom, "league"));
  EXPECT_TRUE(only_own_elements(*dom, &stray)) << stray;
}

}  // namespace
}  // namespace harness
