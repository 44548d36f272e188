// Files for secrets: made new, for their owner only.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

TEST(PrivateFile, IsMadeNewForItsOwnerOnly) {
  std::string dir = plat::make_temp_directory(::testing::TempDir(), "zr_private_");
  ASSERT_FALSE(dir.empty());
  std::string path = dir + "SECRET.KEY";
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_PRIVATE,
                           plat::Share::DenyReadWrite, &error);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(plat::write_fd(fd, "secret", 6), 6);
  plat::close_file(fd);
  EXPECT_TRUE(plat::is_owner_only(path));
  EXPECT_EQ(plat::file_size(path), 6);

  // Never over an existing file, whatever it holds.
  fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_PRIVATE, plat::Share::DenyReadWrite,
                       &error);
  EXPECT_LT(fd, 0);
  if (fd >= 0) plat::close_file(fd);
  EXPECT_EQ(plat::file_size(path), 6);

  // Its owner reads it back.
  fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  EXPECT_EQ(plat::read_fd(fd, buf, sizeof buf), 6);
  plat::close_file(fd);
  EXPECT_EQ(std::string(buf), "secret");
  plat::remove_tree(dir);
}

}  // namespace
