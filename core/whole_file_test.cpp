/*
 * Checks the whole-file reads on real files in the fixture's directory: what is kept at, below and
 * above the limit, how a missing file is reported, and that reading starts at the descriptor's
 * position.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/whole_file.h"
#include "platform/platform.h"
#include "tests/harness/unit_game_dir.h"

namespace {

class WholeFileTest : public UnitGameDir {};

// A file exactly as long as the limit is still Read; one byte more makes it TooLarge, with the
// first `limit` bytes kept.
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
    // Old contents must be gone after the call, even when the file is empty.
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

// After four bytes are taken, the file's length of 10 overstates what is left; the result must be
// the six remaining bytes without padding.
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

}  // namespace
