/*
 * Tests the art library tool from its command line down to the files it leaves on disk. Most tests
 * write input files into a temporary directory of their own, call run_art_tool in this process
 * through the fixture, and check the exit code, the two captured texts and the bytes read back.
 * The last test starts the built executable instead, which also covers main and the real process
 * exit codes. Within a test the order of runs matters, since later commands work on the library
 * that earlier ones packed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "screens/art_tool.h"
#include "tools/qelart/art_command_line.h"

namespace {

class QelartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "qelart");
    ASSERT_FALSE(dir_.empty());
    // The helpers join directory and file name by plain concatenation, so the separator must be
    // there.
    if (dir_.back() != '/') dir_ += '/';
  }
  void TearDown() override { plat::remove_tree(dir_); }
  void write(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    // A fatal assertion in a helper leaves only the helper; the test body carries on with the
    // failure recorded.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string read(const std::string& name) {
    std::string bytes;
    std::FILE* f = std::fopen((dir_ + name).c_str(), "rb");
    // A marker rather than an empty string, so that a test can tell an absent file from an empty
    // one.
    if (!f) return "<missing>";
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes += (char)c;
    std::fclose(f);
    return bytes;
  }
  // Both texts are cleared first, so they hold the output of the latest run only. The arguments
  // are taken by value because "@" names are rewritten in place: "@L.ART" becomes dir_ + "L.ART",
  // while "-" and screen names pass unchanged.
  int run(std::vector<std::string> args) {
    out_.clear();
    err_.clear();
    for (auto& a : args)
      if (a.rfind("@", 0) == 0) a = dir_ + a.substr(1);  // "@NAME" is a file in the test directory
    return run_art_tool(args, &out_, &err_);
  }
  std::string dir_, out_, err_;
};

// Escape sequences, bytes above 127, an empty line and trailing spaces: each must come back
// unchanged.
const std::string ANSI_SCREEN = "\x1b[2J\x1b[1;33m\xc9\xcd\xcd\xbb\r\n\r\n\xc8\xcd\xcd\xbc  \r\n";

TEST_F(QelartTest, PackListUnpackRoundTrip) {
  // The lower-case file name must be listed as QEL_6, and the lower-case name given to unpack must
  // find it.
  write("qel_6.ans", ANSI_SCREEN);
  write("QEL_ZR_1.ANS", "menu\r\n");
  ASSERT_EQ(run({"pack", "@QEL_ANS.ART", "@qel_6.ans", "@QEL_ZR_1.ANS"}), ART_TOOL_OK) << err_;
  EXPECT_EQ(run({"list", "@QEL_ANS.ART"}), ART_TOOL_OK) << err_;
  EXPECT_NE(out_.find("QEL_6"), std::string::npos) << out_;
  EXPECT_NE(out_.find("QEL_ZR_1"), std::string::npos) << out_;

  ASSERT_EQ(run({"unpack", "@QEL_ANS.ART", "qel_6", "@OUT.ANS"}), ART_TOOL_OK) << err_;
  EXPECT_EQ(read("OUT.ANS"), ANSI_SCREEN);
  ASSERT_EQ(run({"unpack", "@QEL_ANS.ART", "QEL_ZR_1", "-"}), ART_TOOL_OK) << err_;
  EXPECT_EQ(out_, "menu\r\n");
}

TEST_F(QelartTest, PackingIntoAnExistingLibraryReplacesOnlyThoseScreens) {
  write("QEL_3.ANS", "three\r\n");
  write("QEL_4.ANS", "four\r\n");
  ASSERT_EQ(run({"pack", "@QEL_ANS.ART", "@QEL_3.ANS", "@QEL_4.ANS"}), ART_TOOL_OK) << err_;
  write("QEL_4.ANS", "four, edited\r\n");
  write("QEL_6.ANS", "six\r\n");
  ASSERT_EQ(run({"pack", "@QEL_ANS.ART", "@QEL_4.ANS", "@QEL_6.ANS"}), ART_TOOL_OK) << err_;
  ASSERT_EQ(run({"list", "@QEL_ANS.ART"}), ART_TOOL_OK);
  // Position 0 also means that the listing starts with the first screen, without a heading.
  EXPECT_EQ(out_.find("QEL_3"), 0u) << out_;  // the old order stays, new screens follow
  EXPECT_LT(out_.find("QEL_4"), out_.find("QEL_6")) << out_;
  ASSERT_EQ(run({"unpack", "@QEL_ANS.ART", "QEL_4", "-"}), ART_TOOL_OK);
  EXPECT_EQ(out_, "four, edited\r\n");
  ASSERT_EQ(run({"unpack", "@QEL_ANS.ART", "QEL_3", "-"}), ART_TOOL_OK);
  EXPECT_EQ(out_, "three\r\n");

  // A damaged library is never overwritten by a pack.
  write("BAD.ART", "garbage\r\n");
  EXPECT_EQ(run({"pack", "@BAD.ART", "@QEL_3.ANS"}), ART_TOOL_FAILED);
  EXPECT_NE(err_.find("left as it is"), std::string::npos) << err_;
  EXPECT_EQ(read("BAD.ART"), "garbage\r\n");
}

TEST_F(QelartTest, PlainTextLibraryKeepsLinesAndEmptyLines) {
  write("QEL_3.ASC", "Competing BBSs\r\n\r\n  ---\r\nlast");
  ASSERT_EQ(run({"pack", "@QEL_ASC.ART", "@QEL_3.ASC"}), ART_TOOL_OK) << err_;
  ASSERT_EQ(run({"unpack", "@QEL_ASC.ART", "QEL_3", "-"}), ART_TOOL_OK) << err_;
  // The last line went in without a line end and comes out with one, since the library does not
  // store line ends.
  EXPECT_EQ(out_, "Competing BBSs\r\n\r\n  ---\r\nlast\r\n");
}

TEST_F(QelartTest, BadCommandLinesGiveTheUsage) {
  // The commands here fail on their word or argument count, before an operation is called, so
  // L.ART need not exist.
  for (auto args : std::vector<std::vector<std::string>>{
           {}, {"pack"}, {"pack", "@L.ART"}, {"list"}, {"unpack", "@L.ART"}, {"frob", "x"}}) {
    EXPECT_EQ(run(args), ART_TOOL_USAGE);
    EXPECT_NE(err_.find("Usage: qelart"), std::string::npos);
  }
  EXPECT_EQ(run({"--help"}), ART_TOOL_OK);
  EXPECT_NE(out_.find("Usage: qelart"), std::string::npos);
}

TEST_F(QelartTest, FailuresAreReported) {
  write("GOOD.ANS", "x\r\n");
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after "a".
  write("NUL.ANS", std::string("a\0b", 3));
  // The base name has 17 characters, two over the limit of 15.
  write("MUCHTOOLONGNAME16.ANS", "x");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"pack", "@L.ART", "@MISSING.ANS"}, "no such file"},
      {{"pack", "@L.ART", "@NUL.ANS"}, "NUL"},
      {{"pack", "@L.ART", "@MUCHTOOLONGNAME16.ANS"}, "not a screen name"},
      {{"pack", "@L.ART", "@GOOD.ANS", "@GOOD.ANS"}, "given twice"},
      {{"list", "@NONE.ART"}, "no such file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), ART_TOOL_FAILED) << c.says;
    EXPECT_NE(err_.find(c.says), std::string::npos) << err_;
  }
  // Checked after the whole table, so it covers its four pack cases together, including the one
  // whose first file was good.
  EXPECT_EQ(read("L.ART"), "<missing>");  // a failed pack writes nothing

  ASSERT_EQ(run({"pack", "@L.ART", "@GOOD.ANS"}), ART_TOOL_OK);
  EXPECT_EQ(run({"unpack", "@L.ART", "OTHER"}), ART_TOOL_FAILED);
  EXPECT_NE(err_.find("holds no screen OTHER"), std::string::npos);
  std::string image = read("L.ART");
  // Losing the last four bytes must be noticed by list, not only by unpack.
  write("CUT.ART", image.substr(0, image.size() - 4));
  EXPECT_EQ(run({"list", "@CUT.ART"}), ART_TOOL_FAILED);
  EXPECT_NE(err_.find("damaged"), std::string::npos) << err_;
  write("JUNK.ART", "this is not\r\nan art library\r\n");
  EXPECT_EQ(run({"list", "@JUNK.ART"}), ART_TOOL_FAILED);
}

TEST_F(QelartTest, TheBuiltProgramRuns) {
  std::string program = std::string(ZR_BUILD_DIR) + "/qelart";
  if (!plat::is_regular_file(program)) GTEST_SKIP() << "qelart is not built";
  write("QEL_4.ASC", "All players\r\n");
  auto pack = plat::spawn_wait({program, "pack", dir_ + "QEL_ASC.ART", dir_ + "QEL_4.ASC"}, true);
  EXPECT_TRUE(pack.started);
  EXPECT_EQ(pack.exit_code, 0);
  // The names are relative this time and resolve against dir_, passed as the working directory;
  // BACK.ASC is then read from there.
  auto unpack = plat::spawn_wait({program, "unpack", "QEL_ASC.ART", "QEL_4", "BACK.ASC"}, true, dir_);
  EXPECT_EQ(unpack.exit_code, 0);
  EXPECT_EQ(read("BACK.ASC"), "All players\r\n");
  auto usage = plat::spawn_wait({program}, true);
  EXPECT_EQ(usage.exit_code, 2);
}

}  // namespace
