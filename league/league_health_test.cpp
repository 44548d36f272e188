// The league table's sources: the reason files of REFUSED, the refusal lines
// of the log (which carry no year), the stamp's date, and QEL_ZR_L.DAT as
// the inbound job writes it and as older or later builds may leave it.
#include "league/league_health.h"

#include <gtest/gtest.h>

#include "league/league_test_support.h"

namespace league_test {
namespace {

TEST(LeagueHealthTimes, StampDatesAndTheirCenturies) {
  struct Case {
    const char* text;
    bool ok;
    int64_t at;
  } cases[] = {
      {"01/03/27 12:46:20", true, civil_seconds(2027, 1, 3, 12, 46, 20)},
      {"12/31/99", true, civil_seconds(1999, 12, 31, 0, 0, 0)},
      {"01/01/70 00:00:00", true, 0},
      {"02/29/24 23:59:59", true, civil_seconds(2024, 2, 29, 23, 59, 59)},
      {"00000000", false, 0},  // a ROUTEINF.DAT slot never filled
      {"13/01/27", false, 0},
      {"01/03/27 25:00:00", false, 0},
      {"", false, 0},
  };
  // A row marked false checks the result alone, so its 0 is only a filler. The accepted rows fix
  // the century rule: 99 reads as 1999 and 70 as 1970, while 27 reads as 2027. A date without a
  // time counts as midnight.
  for (const Case& c : cases) {
    int64_t at = -1;
    EXPECT_EQ(c.ok, parse_mmddyy_time(c.text, &at)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.at, at) << c.text;
    }
  }
  // Differences must hold across a year's end, because log lines from December are compared with a
  // time in January.
  EXPECT_EQ(civil_seconds(2027, 1, 1, 0, 0, 0) - civil_seconds(2026, 12, 31, 0, 0, 0), 24 * 3600);
}

TEST(LeagueHealthRefusals, ReasonFilesAsRefusePackageFileWritesThem) {
  RefusedPackage r;
  // The labels are padded to a common column and the values must come back without that padding.
  // The "Found as" line and the closing sentence have no field in RefusedPackage.
  ASSERT_TRUE(parse_refused_reason("File:     ZR010114.001\nFound as: /bbs/inbound/ZR010114.001\nFrom:     1:1/4\n"
                                   "Refused:  01/03/27 12:46:20\nReason:   its signature is not BBS 4's\n"
                                   "It stays here for 30 days from the time of this file; ...\n",
                                   &r));
  EXPECT_EQ("ZR010114.001", r.name);
  EXPECT_EQ("1:1/4", r.from);
  EXPECT_EQ("its signature is not BBS 4's", r.why);
  EXPECT_EQ(civil_seconds(2027, 1, 3, 12, 46, 20), r.at);
  ASSERT_TRUE(parse_refused_reason("File:     X\nFrom:     not known (no FROMBBS.DAT was read)\n"
                                   "Refused:  01/03/27 12:46:20\nReason:   it holds members no league package has\n",
                                   &r));
  // `r` still held 1:1/4 from the first parse, so this also shows that a From line without an
  // address empties the field instead of keeping the old one.
  EXPECT_EQ("", r.from);
  // Without its time a refusal could not be placed inside or outside the seven-day window, so a
  // file with a name and a reason alone is turned down.
  EXPECT_FALSE(parse_refused_reason("File:     X\nReason:   no time\n", &r));
  EXPECT_FALSE(parse_refused_reason("", &r));
}

// The reason must end before the "; kept in REFUSED" or "; could not be moved" tail, and "from no
// sender" must give an empty address. The line about the league's last reset has no file name
// between "Package" and "from", so it is turned down although it holds the word "refused".
TEST(LeagueHealthRefusals, LogLinesTakeTheYearThatIsNotAfterNow) {
  // With now at noon on 3 January 2027, "03 Jan 05:10:02" fits 2027, but "30 Dec 23:00:00" would
  // lie ahead in that year and so belongs to 2026.
  const int64_t new_year = civil_seconds(2027, 1, 3, 12, 0, 0);
  struct Case {
    const char* line;
    bool ok;
    int64_t at;
    const char* name;
    const char* from;
    const char* why;
  } cases[] = {
      {"> 03 Jan 05:10:02 QEL_ZR Package ZR010952.001 from 1:9/99 refused: its sender is no BBS of the league; kept "
       "in REFUSED",
       true, civil_seconds(2027, 1, 3, 5, 10, 2), "ZR010952.001", "1:9/99", "its sender is no BBS of the league"},
      // Last year's December, seen in January.
      {"> 30 Dec 23:00:00 QEL_ZR Package ZR010952.001 from 1:1/2 refused: it was made by this BBS; kept in REFUSED "
       "as ZR010952.001.1",
       true, civil_seconds(2026, 12, 30, 23, 0, 0), "ZR010952.001", "1:1/2", "it was made by this BBS"},
      {"> 02 Jan 01:00:00 QEL_ZR Package ZR1.001 from no sender refused: it names no sender (no FROMBBS.DAT); could "
       "not be moved to REFUSED, it stays in the inbound directory",
       true, civil_seconds(2027, 1, 2, 1, 0, 0), "ZR1.001", "", "it names no sender (no FROMBBS.DAT)"},
      {"> 03 Jan 05:10:02 QEL_ZR Package from before the league's last reset refused: ZR1.001 (made by X)", false, 0,
       "", "", ""},
      {"> 03 Jan 05:10:02 QEL_ZR Showing the league table", false, 0, "", "", ""},
      {"> 03 Foo 05:10:02 QEL_ZR Package A from 1:1/2 refused: b; kept in REFUSED", false, 0, "", "", ""},
      {"garbage", false, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    // A new record for each line keeps a field of one case from passing for the result of the
    // next.
    RefusedPackage r;
    EXPECT_EQ(c.ok, parse_refusal_log_line(c.line, new_year, &r)) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(c.at, r.at) << c.line;
    EXPECT_EQ(c.name, r.name) << c.line;
    EXPECT_EQ(c.from, r.from) << c.line;
    EXPECT_EQ(c.why, r.why) << c.line;
  }
}

// Writes notes through note_package_signing and reads them back through gather_league_health, so
// each check goes by way of QEL_ZR_L.DAT on disk and not by a value kept in memory.
class SigningNotes : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    // BBSs 2 and 3 can send and make packages here, while 1:9/99 is left out of the list to serve
    // as a sender from outside the league.
    become(1, "1:1/1", {make_node("1:1/1", 1, "One", false), make_node("1:1/2", 2, "Two", false),
                        make_node("1:1/3", 3, "Three", false)});
    od_control.logging_enabled = true;
    od_control.log_file = dir_ + "QEL1.LOG";
  }
  // A package of BBS `stamp` judged with `verdict`, from BBS 2.
  void judge(int stamp, bool with_signature, const PackageVerdict& verdict) {
    // The stamp's BBS may differ from the sender, which is BBS 2 in every call: a package made by
    // 3 and passed on by 2 must be noted for 3.
    write_file("q/QEL_ZR_R.DAT", route_record_bytes(stamp, 1000));
    PackageMembers members = {{"QEL_ZR_R.DAT", "QEL_ZR_R.DAT"}};
    if (with_signature) members["QEL_ZR_S.SIG"] = "QEL_ZR_S.SIG";
    note_package_signing(job, dir_ + "q/", members, sender_of_address(site, "1:1/2"), verdict);
  }
  SigningState signing_of(int number) {
    plat::LocalTime now = plat::local_time_now();
    for (const LeagueHealthRow& r : gather_league_health(site, now).rows)
      if (r.number == number) return r.signing;
    // A number without a row gives the same answer as a BBS with no note yet, so NotKnown alone
    // does not show that the row exists.
    return SigningState::NotKnown;
  }
};

TEST_F(SigningNotes, TheLatestPackageOfEachMakerCountsAndOddLinesArePassedOver) {
  plat::make_directory(dir_ + "q");
  // An older build's file, or a later one's, with lines this build does not know.
  write_file("QEL_ZR_L.DAT", "; notes\n3 signed 5 and-a-later-word\nnonsense\n9 maybe 7\n");
  // BBS 3's line counts in spite of its trailing word, and the unreadable lines after it do not
  // spoil the reading.
  EXPECT_EQ(SigningState::Signs, signing_of(3));
  PackageVerdict unsigned_one;  // without keys a package is taken unsigned
  unsigned_one.accepted = true;
  unsigned_one.maker = 3;
  judge(3, false, unsigned_one);
  // The new note replaces the "signed" that the file held for BBS 3, though the package was handed
  // over by BBS 2.
  EXPECT_EQ(SigningState::Unsigned, signing_of(3));
  PackageVerdict refused;  // refused before a maker was known: its stamp names it
  judge(2, false, refused);
  EXPECT_EQ(SigningState::Unsigned, signing_of(2));
  PackageVerdict taken_signed;
  taken_signed.accepted = taken_signed.is_signed = true;
  taken_signed.maker = 2;
  judge(2, true, taken_signed);
  EXPECT_EQ(SigningState::Signs, signing_of(2));
  // The file is rewritten whole for each note, so the note on BBS 2 must carry BBS 3's line over
  // unchanged.
  EXPECT_EQ(SigningState::Unsigned, signing_of(3));
  // A sender outside the league notes nothing.
  write_file("q/QEL_ZR_R.DAT", route_record_bytes(3, 1000));
  note_package_signing(job, dir_ + "q/", {{"QEL_ZR_R.DAT", "QEL_ZR_R.DAT"}, {"QEL_ZR_S.SIG", "QEL_ZR_S.SIG"}},
                       sender_of_address(site, "1:9/99"), taken_signed);
  EXPECT_EQ(SigningState::Unsigned, signing_of(3));
  // A temporary file still here would mean that a rewrite had not been brought to its end.
  EXPECT_FALSE(plat::file_exists(dir_ + "QEL_ZR_L.DAT.TMP"));
}

}  // namespace
}  // namespace league_test
