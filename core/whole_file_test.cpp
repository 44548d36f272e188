#include <gtest/gtest.h>

#include <string>

#include "core/whole_file.h"
#include "platform/platform.h"
#include "tests/harness/unit_game_dir.h"

namespace {

class WholeFileTest : public UnitGameDir {};

TEST_F(WholeFileTest, ReadsUpToTheLimitAndSaysWhenThereIsMore) {
  const std::string big(200000, 'x');  // more than one chunk after the first read
  const struct {
    std::string content;
    size_t limit;
    WholeFile result;
    size_t kept;
  } cases[] = {
      {"", 10, WholeFile::Read, 0},
      {"hello", 10, WholeFile::Read, 5},
      {"hello", 5, WholeFile::Read, 5},
      {"hello!", 5, WholeFile::TooLarge, 5},
      {big, NO_FILE_LIMIT, WholeFile::Read, big.size()},
      {big, 65536, WholeFile::TooLarge, 65536},
  };
  for (const auto& c : cases) {
    write_file("FILE.TXT", c.content);
    std::string bytes = "left over";
    EXPECT_EQ(c.result, read_whole_file(dir_ + "FILE.TXT", c.limit, &bytes)) << c.content.size();
    EXPECT_EQ(c.content.substr(0, c.kept), bytes);
  }
}

TEST_F(WholeFileTest, AMissingFileIsNotFound) {
  std::string bytes = "left over";
  EXPECT_EQ(WholeFile::NotFound, read_whole_file(dir_ + "NONE.TXT", 10, &bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(WholeFileTest, ReadsOnFromWhereTheDescriptorStands) {
  write_file("FILE.TXT", "0123456789");
  plat::OpenError error;
  int fd = plat::open_file(dir_ + "FILE.TXT", plat::OPEN_READ, plat::Share::DenyWrite, &error);
  ASSERT_GE(fd, 0);
  char first[4];
  ASSERT_EQ(4, plat::read_fd(fd, first, sizeof first));
  std::string bytes;
  EXPECT_EQ(WholeFile::Read, read_to_end(fd, NO_FILE_LIMIT, &bytes));
  plat::close_file(fd);
  EXPECT_EQ("456789", bytes);
}

// Each way of writing leaves the bytes whole in the file and no temporary
// behind.
TEST_F(WholeFileTest, WritesTheWholeFileInPlaceOrThroughATemporary) {
  const struct {
    WriteFlush flush;
    bool through_temporary;
  } cases[] = {{WriteFlush::Buffered, false}, {WriteFlush::ToDisk, false}, {WriteFlush::ToDisk, true}};
  for (const auto& c : cases) {
    write_file("FILE.TXT", "an older and longer content");
    std::string temporary = c.through_temporary ? dir_ + "FILE.NEW" : "";
    EXPECT_EQ(WholeWrite::Written, write_whole_file(dir_ + "FILE.TXT", "new\r\n", c.flush, temporary));
    EXPECT_EQ("new\r\n", read_file("FILE.TXT"));
    EXPECT_FALSE(exists("FILE.NEW"));
  }
  EXPECT_EQ(WholeWrite::Written, write_whole_file(dir_ + "MADE.TXT", ""));
  EXPECT_TRUE(exists("MADE.TXT"));
  EXPECT_EQ("", read_file("MADE.TXT"));
}

TEST_F(WholeFileTest, AFailedWriteSaysWhyAndLeavesTheOldFile) {
  write_file("FILE.TXT", "old");
  ASSERT_TRUE(plat::make_directory(dir_ + "TAKEN"));
  write_file("TAKEN/INSIDE", "x");
  const struct {
    std::string path, temporary;
    WholeWrite result;
  } cases[] = {
      {dir_ + "NO_DIR/FILE.TXT", "", WholeWrite::CannotCreate},
      {dir_ + "FILE.TXT", dir_ + "NO_DIR/FILE.NEW", WholeWrite::CannotCreate},
      {dir_ + "TAKEN", dir_ + "FILE.NEW", WholeWrite::CannotReplace},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, write_whole_file(c.path, "new", WriteFlush::ToDisk, c.temporary)) << c.path;
    EXPECT_EQ("old", read_file("FILE.TXT"));
    EXPECT_FALSE(exists("FILE.NEW")) << c.path;
  }
}

}  // namespace
