/*
 * Runs the deletion dialogue from start to finish against a player file in a test directory. Each
 * test writes its players, queues all the keys the sysop will press, runs delete_players, and then
 * checks the records and the text sent to the terminal. The keys must follow the dialogue's order
 * of questions exactly and end with the q that leaves its loop.
 */
#include <gtest/gtest.h>

#include <string>

#include "doorkit/testing/memory_link.h"
#include "frame/player_deletion.h"
#include "platform/file_faults.h"
#include "records/records_test_support.h"

namespace {

using records_test::count_of;
using records_test::player;

class PlayerDeletionTest : public records_test::GameDir {};

TEST_F(PlayerDeletionTest, DeletingKeepsTheRecordsPlace) {
  write_players({player("Alice", 30), player("Bob", 20), player("Carol", 10)});
  // In turn: n skips the list, Bob and Enter give the handle, the first y takes the match, the
  // second confirms the deletion, and q quits on the next page.
  od_test_feed_keys("nBob\ryyq");
  // Starts as the opposite of the expected result, so a pass proves that delete_players returned
  // it.
  bool written = false;
  run([&] { written = delete_players(od_terminal()); });
  EXPECT_TRUE(written);
  load_player_directory(ORDER_BY_WEALTH);
  // The directory leaves the deleted player out, yet Carol still has account 2: nobody moves up
  // into Bob's place.
  ASSERT_EQ(2u, player_directory.size());
  EXPECT_EQ(0, player_directory[0].account);
  EXPECT_EQ(2, player_directory[1].account);
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 1, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Deleted", r.handle);
  EXPECT_STREQ("Real Bob", r.real_name);  // every other byte kept
  EXPECT_EQ(20u, r.wealth);
  EXPECT_EQ(3 * static_cast<int64_t>(PLAYER_RECORD_SIZE), plat::file_size(dir_ + "PLAYER.DAT"));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Enter the handle of the person you want to delete:"));
  EXPECT_NE(std::string::npos, out.find("Handle: Bob,  Real Name: Real Bob"));
  // What it did is said on the next page, before the next question.
  size_t said = out.find("Bob was deleted: account 1 of PLAYER.DAT is marked Deleted.");
  EXPECT_NE(std::string::npos, said) << out;
  // The search from the end finds the question's last showing, the one on the page after the
  // deletion, so the message must come before it.
  EXPECT_LT(said, out.rfind("Do you want to view the list of players")) << out;
}

TEST_F(PlayerDeletionTest, ARecordThatCannotBeWrittenIsSaidAndFailsTheJob) {
  if (!plat::STREAMS_THROUGH_FILE_CALLS)
    GTEST_SKIP() << "this C library makes no stream from functions (fopencookie): the player file's writes are not seen";
  write_players({player("Alice", 30), player("Bob", 20)});
  od_test_feed_keys("nBob\ryyq");
  bool written = true;
  {
    plat::FileFaults faults;
    // Set after write_players, so the starting file is written normally and the fault meets just
    // the dialogue's own writes. The block ends the fault object's life before the record is read
    // back.
    faults.fail({.steps = plat::STEP_WRITE, .lasting = true, .path_part = "PLAYER.DAT"});
    run([&] { written = delete_players(od_terminal()); });
  }
  EXPECT_FALSE(written);
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 1, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Bob", r.handle);
  std::string out = od_test_take_output();
  size_t said = out.find("Bob was not deleted: the player file could not be written (see the log).");
  EXPECT_NE(std::string::npos, said) << out;
  EXPECT_LT(said, out.rfind("Do you want to view the list of players")) << out;
}

TEST_F(PlayerDeletionTest, DeletingOnAnAnsiTerminalAsksInAWindow) {
  write_players({player("Alice", 30), player("Bob", 20)});
  od_test_begin(true);
  // Ali is only part of a handle, and it is enough to find Alice, account 0.
  od_test_feed_keys("nAli\ryyq");
  EXPECT_EQ(-1000, run([] { delete_players(od_terminal()); }));
  PlayerRecord r;
  EXPECT_EQ(0, load_player(&r, 0, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Deleted", r.handle);
  EXPECT_EQ(0, load_player(&r, 1, TARGET_PLAYER_FILE));
  EXPECT_STREQ("Bob", r.handle);
  EXPECT_NE(std::string::npos, od_test_take_output().find("Make your choice"));
}

TEST_F(PlayerDeletionTest, DeclinedOrUnknownDeletesNothing) {
  write_players({player("Alice", 30), player("Bob", 20)});
  // Bob found but not wanted; then a name nobody has; then quit.
  od_test_feed_keys("\rBob\ryn\rNobody\rxq");
  EXPECT_EQ(-1000, run([] { delete_players(od_terminal()); }));
  load_player_directory(ORDER_BY_WEALTH);
  EXPECT_EQ(2u, player_directory.size());
  // Exactly one notice: turning Bob down at the last question gives none, while the unknown name
  // does, and x is the key that dismisses it.
  EXPECT_EQ(1, count_of(od_test_take_output(), "Nobody is an Invalid Name!"));
}

TEST_F(PlayerDeletionTest, ViewingTheListFirst) {
  write_players({player("Alice", 30)});
  // View the list, a key after it, an empty handle (it matches everyone),
  // Alice declined, a key for the "Invalid Name" notice, then quit.
  od_test_feed_keys("yx\rnkq");
  EXPECT_EQ(-1000, run([] { delete_players(od_terminal()); }));
  std::string out = od_test_take_output();
  EXPECT_NE(std::string::npos, out.find("Listing of all Players in this Tournament."));
  EXPECT_NE(std::string::npos, out.find("    1   Alice "));
}

}  // namespace
