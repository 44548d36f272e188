/*
 * Checks how archives are judged from their listing and how unpacking is held to it. The listing
 * cases build zip bytes in memory with make_zip, damage a field or set a mode, and look at what
 * parse_archive_listing reports. The LeagueTest cases work on files in the test directory and run
 * the real zip and unzip, so both have to be installed.
 */
#include "league/archiver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "league/league_test_support.h"

namespace league_test {
namespace {

TEST(ArchiveNames, OnlyBareLeagueNamesArePlain) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"QEL_ZR_P.DAT", true}, {"qel_zr_m.12", true}, {"INTERBBS.CFG", true}, {"ZARLO-1.ANS", true},
      {"../x", false},        {"/etc/passwd", false}, {"IN/QEL_ZR_P.DAT", false}, {"a\\b", false},
      {"C:X.DAT", false},     {".hidden", false},     {"-rf", false},            {"*.DAT", false},
      {"", false},            {"a b", false},         {"..", false},             {"x\ny", false},
  };
  for (const Case& c : cases) EXPECT_EQ(archive_name_is_plain(c.name), c.plain) << c.name;
}

TEST(ArchiveListing, DamagedArchivesAreRefused) {
  std::string good = make_zip({{"A.DAT", "aaaa"}, {"B.DAT", "bb"}});
  std::vector<ArchiveMember> members;
  std::string error;
  ASSERT_TRUE(parse_archive_listing(good, &members, &error)) << error;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].name, "B.DAT");
  EXPECT_EQ(members[1].size, 2u);

  // Cut by 3 bytes, the end record no longer fits in the last 22, so none is found.
  std::string truncated = good.substr(0, good.size() - 3);
  std::string zip64 = good;
  for (int i = 0; i < 4; ++i) zip64[zip64.size() - 6 + i] = '\xff';  // entry table offset
  std::string past_end = good;
  // Two bare entries of 46 + 5 bytes make a table of 102 bytes; a low byte of 127 carries it past
  // the start of the end record.
  past_end[past_end.size() - 10] = '\x7f';  // entry table size
  std::string bad_entry = good;
  bad_entry[bad_entry.find("PK\x01\x02")] = 'X';
  for (const std::string& bytes : {std::string(), std::string("PK"), truncated, zip64, past_end, bad_entry}) {
    EXPECT_FALSE(parse_archive_listing(bytes, &members, &error));
    EXPECT_TRUE(members.empty());
    EXPECT_FALSE(error.empty());
  }
}

TEST(ArchiveListing, LinksDirectoriesAndDevicesAreMarked) {
  // The types are 0120000 for a link, 040000 for a directory, 0100000 for a plain file and 010000
  // for a pipe.
  std::string zip = make_zip({{"L", "target", 0120777}, {"D/", "", 040755}, {"F", "x", 0100644}, {"P", "", 010644}});
  std::vector<ArchiveMember> members;
  std::string error;
  ASSERT_TRUE(parse_archive_listing(zip, &members, &error));
  ASSERT_EQ(members.size(), 4u);
  EXPECT_TRUE(members[0].is_link);
  EXPECT_TRUE(members[1].is_directory);
  EXPECT_FALSE(members[2].is_link || members[2].is_directory || members[2].is_special);
  EXPECT_TRUE(members[3].is_special);
}

TEST_F(LeagueTest, AMemberIsUnpackedOnlyWithinItsListedSize) {
  std::string data(300000, 'z');
  struct Case {
    uint32_t claimed;
    bool unpacked;
  } cases[] = {{300000, true}, {126, false}, {299999, false}};
  // The data is 300000 bytes long whatever the listing claims, and the claim is passed as the
  // limit. 299999 is one byte short, so the unpacker is stopped.
  for (const Case& c : cases) {
    write_file("p.zip", deflated_zip_claiming("QEL_ZR_P.DAT", data, c.claimed));
    std::vector<ArchiveMember> members;
    std::string error;
    ASSERT_TRUE(read_archive_listing(dir_ + "p.zip", &members, &error)) << error;
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].size, c.claimed);
    std::string out = plat::make_temp_directory(dir_, "u");
    EXPECT_EQ(unzip_members_within(job, dir_ + "p.zip", {"QEL_ZR_P.DAT"}, c.claimed, c.claimed, out) == UnzipResult::Unpacked,
              c.unpacked)
        << c.claimed;
    // The unpacker never wrote more than the listing allowed.
    EXPECT_LE(plat::file_size(out + "QEL_ZR_P.DAT"), static_cast<int64_t>(c.claimed)) << c.claimed;
    if (c.unpacked) {
      // read_file takes a path below dir_, so that part is cut from out.
      EXPECT_EQ(read_file(out.substr(dir_.size()) + "QEL_ZR_P.DAT"), data);
    }
    plat::remove_tree(out);
  }
}

TEST_F(LeagueTest, ListingOfARealZipWithALink) {
  write_file("a.txt", "hello");
  ASSERT_EQ(symlink("a.txt", (dir_ + "l").c_str()), 0);
  std::string zip = dir_ + "t.zip";
  // With -y zip stores the link itself; without it the linked file's content would be packed and
  // no link marked.
  ASSERT_TRUE(plat::spawn_wait({"zip", "-q", "-y", "-j", zip, dir_ + "a.txt", dir_ + "l"}, true).started);
  std::vector<ArchiveMember> members;
  std::string error;
  ASSERT_TRUE(read_archive_listing(zip, &members, &error)) << error;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_FALSE(members[0].is_link);
  EXPECT_TRUE(members[1].is_link);
}

}  // namespace
}  // namespace league_test
