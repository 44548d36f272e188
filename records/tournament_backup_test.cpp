/*
 * Runs back_up_tournament on files written into a test game directory and compares the copies with
 * what was written. Two of the tests inject file faults to reach the error paths, where the result
 * must have an empty folder name. The fixture makes OUT beforehand, so that outbound files can be
 * written there.
 */
#include "records/tournament_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "records/records_test_support.h"

namespace {

class TournamentBackupTest : public records_test::GameDir {
 protected:
  void SetUp() override {
    GameDir::SetUp();
    plat::make_directory(dir_ + "OUT");
  }
  std::vector<std::string> folders() { return plat::list_directory(dir_, "RESET-*", false); }
};

// A byte of every value, so that no line-end or text translation goes unseen.
std::string every_byte(const std::string& tag) {
  std::string bytes = tag;
  // The counter is an int because an unsigned char would wrap at 255 and the loop would not end.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST_F(TournamentBackupTest, KeepsTheTournamentsFilesByteForByte) {
  const char* kept[] = {"PLAYER.DAT", "CURRENT.DAY", "0.MSG", "12.MSG", "3.TMP", "4.BAD",
                        "TOP15PLY.ANS", "TOP15BBS.ASC", "LST15PLY.ASC", "TOP15.HTM", "BBSTIMES.ANS",
                        "OUT/QEL_ZR_M.2"};
  // Some of these are near misses: NOTE.MSG has a mailbox extension but no account number, and
  // OUT/QEL_ZR_P.DAT lies in OUT without the "_M." of a message file.
  const char* left[] = {"QEL_ZR.CFG", "INTERBBS.CFG", "QEL1.LOG", "NOTE.MSG", "QEL_ZR_D.DAT",
                        "OUT/QEL_ZR_P.DAT"};
  for (const char* name : kept) write_file(name, every_byte(name));
  for (const char* name : left) write_file(name, every_byte(name));

  TournamentBackup backup = back_up_tournament();
  ASSERT_EQ(backup.error, "");
  ASSERT_EQ(folders(), std::vector<std::string>{backup.folder});
  EXPECT_EQ(backup.folder.rfind("RESET-", 0), 0u);
  // The bare stamp is 21 characters long. A "-2" suffix would make it 23, so this also shows that
  // the first name was free.
  EXPECT_EQ(backup.folder.size(), std::string("RESET-20261222-130501").size()) << backup.folder;
  for (const char* name : kept) EXPECT_EQ(read_file(backup.folder + "/" + name), every_byte(name)) << name;
  for (const char* name : left) EXPECT_FALSE(exists(backup.folder + "/" + name)) << name;
  for (const char* name : kept) EXPECT_EQ(read_file(name), every_byte(name)) << "the original stays: " << name;
}

// The result holds whether or not the clock ticks between the calls: in the same second the second
// folder gets a suffix, otherwise the stamps differ.
TEST_F(TournamentBackupTest, TwoResetsInOneSecondGetTwoFolders) {
  write_file("PLAYER.DAT", "first");
  TournamentBackup first = back_up_tournament();
  write_file("PLAYER.DAT", "second");
  TournamentBackup second = back_up_tournament();
  ASSERT_EQ(first.error + second.error, "");
  EXPECT_NE(first.folder, second.folder);
  EXPECT_EQ(read_file(first.folder + "/PLAYER.DAT"), "first");
  EXPECT_EQ(read_file(second.folder + "/PLAYER.DAT"), "second");
}

TEST_F(TournamentBackupTest, ACopyThatFailsLeavesNoHalfFolder) {
  write_file("PLAYER.DAT", "players");
  write_file("0.MSG", "mail");
  {
    // The inner block ends the life of the fault object before the directory is checked below.
    plat::FileFaults faults;
    faults.fail(plat::full_disk("RESET-"));
    TournamentBackup backup = back_up_tournament();
    EXPECT_EQ(backup.folder, "");
    EXPECT_NE(backup.error.find("could not be copied"), std::string::npos) << backup.error;
  }
  EXPECT_TRUE(folders().empty());
  EXPECT_EQ(read_file("PLAYER.DAT"), "players");
}

TEST_F(TournamentBackupTest, AFolderThatCannotBeMadeIsAnError) {
  plat::FileFaults faults;
  // OUT already exists from SetUp, so the first directory made from here on is the RESET folder
  // itself.
  faults.fail({.steps = plat::STEP_MAKE_DIRECTORY, .nth = 1, .error = EACCES});
  TournamentBackup backup = back_up_tournament();
  EXPECT_EQ(backup.folder, "");
  EXPECT_NE(backup.error.find("could not be made"), std::string::npos) << backup.error;
}

}  // namespace
