/*
 * Writes display files and art libraries into a temporary game directory, then checks what
 * show_screen and show_art_screen send to an in-memory terminal of a given kind. The fixture
 * points the global game_dir at that directory and resets the program state before and after each
 * test. Tests that rely on a library or display file first probe that such files can be read or
 * sent at all, so a broken helper fails them plainly.
 */
#include "screens/screen_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/program_state.h"
#include "platform/platform.h"
#include "core/shared_file.h"
#include "screens/art_library.h"

namespace {

// A fresh game directory per test, with the memory link.
class ScreenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    dir_ = plat::make_temp_directory(::testing::TempDir(), "screens");
    // Checked before back() below, which is undefined on an empty string.
    ASSERT_FALSE(dir_.empty());
    // The helpers join dir_ and a file name by plain concatenation, so the separator must be
    // there.
    if (dir_.back() != '/') dir_ += '/';
    game_dir = dir_;
  }
  void TearDown() override {
    // Ends the session of tests that don't call od_test_end themselves.
    od_test_end();
    reset_program_state();
    plat::remove_tree(dir_);
  }
  // Binary mode keeps "\r\n" as given on every platform. A failed assertion leaves only this
  // helper; the calling test goes on.
  void write(const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void library(const std::string& file, const std::vector<art::ArtSection>& sections) {
    write(file, art::build_art_library(sections));
  }
  // What every library test stands on: a shared text open and the kit's
  // display-file sender.  Without them the test fails, it does not pass by.
  bool libraries_readable() {
    write("PROBE.TXT", "x");
    char mode[] = "rt";
    // Opens with the same mode and sharing as show_art_screen, so a failure here means no library
    // could be read either.
    std::FILE* f = open_stream_retry(dir_ + "PROBE.TXT", mode, plat::Share::DenyWrite);
    if (!f) return false;
    std::fclose(f);
    return true;
  }
  bool display_files_sent() {
    write("PROBE.ASC", "probe");
    od_test_begin(false);
    bool sent = od_send_file((dir_ + "PROBE.ASC").c_str());
    // Drops the probe's text so that it can't turn up in the output a test checks.
    od_test_take_output();
    return sent;
  }
  std::string dir_;
};

// A macro, not a function, because ASSERT_TRUE returns only from the function it stands in;
// expanded in the test body, it stops the test.
#define NEED_LIBRARIES() \
  ASSERT_TRUE(libraries_readable()) << "the shared text open cannot read a file of the game directory"
// Goes before the test's own od_test_begin, since the probe starts a plain session and leaves it
// open.
#define NEED_DISPLAY_FILES() \
  ASSERT_TRUE(display_files_sent()) << "the door kit does not send a display file"

TEST_F(ScreenFilesTest, NothingAnywhereShowsNothing) {
  // Runs 0, 1 and 2 are a plain, an ANSI and a RIP terminal. A missing library gives 0 without any
  // message; only a damaged one is reported.
  for (int terminal = 0; terminal < 3; ++terminal) {
    od_test_begin(terminal == 1, false, terminal == 2);
    EXPECT_EQ(show_screen(od_terminal(), "LST15BBS"), 0);
    EXPECT_EQ(od_test_take_output(), "");
    od_test_end();
  }
}

TEST_F(ScreenFilesTest, LibraryFormFollowsTheTerminal) {
  NEED_LIBRARIES();
  library("QEL_RIP.ART", {{"QEL_6", {"rip-form\r\n"}}});
  library("QEL_ANS.ART", {{"QEL_6", {"ans-form\r\n"}}});
  // The plain line carries no line end, because show_art_screen adds CR LF to ASC lines only; RIP
  // and ANS lines bring their own.
  library("QEL_ASC.ART", {{"QEL_6", {"asc-form"}}});
  struct Case {
    bool ansi, rip;
    const char* shown;
  } cases[] = {
      {false, false, "asc-form\r\n"},
      {true, false, "ans-form\r\n"},
      {true, true, "rip-form\r\n"},
      {false, true, "rip-form\r\n"},
  };
  for (const auto& c : cases) {
    od_test_begin(c.ansi, false, c.rip);
    EXPECT_NE(show_screen(od_terminal(), "QEL_6"), 0);
    std::string out = od_test_take_output();
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.ansi << c.rip << out;
    od_test_end();
  }
}

TEST_F(ScreenFilesTest, MissingFormsFallBackToPlainText) {
  NEED_LIBRARIES();
  library("QEL_ASC.ART", {{"QEL_6", {"asc-form"}}});
  // A RIP terminal with ANSI, but neither a RIP nor an ANSI form anywhere.
  od_test_begin(true, false, true);
  // The RIP and ANS attempts each give 0, so show_screen goes on to ASC.
  EXPECT_NE(show_screen(od_terminal(), "QEL_6"), 0);
  EXPECT_NE(od_test_take_output().find("asc-form\r\n"), std::string::npos);
}

TEST_F(ScreenFilesTest, PlainTextLinesEndWithCrLfAndNamesIgnoreCase) {
  NEED_LIBRARIES();
  // Both the file name and the section name differ in case from what is asked for, and the empty
  // line must still come out as a bare CR LF.
  library("qel_asc.art", {{"Qel_4", {"one", "", "three"}}});
  od_test_begin(false);
  EXPECT_EQ(show_art_screen("QEL_4", "ASC"), 1);
  EXPECT_EQ(od_test_take_output(), "one\r\n\r\nthree\r\n");
}

TEST_F(ScreenFilesTest, ShowArtScreenFindsOnlyTheWantedForm) {
  NEED_LIBRARIES();
  library("QEL_ANS.ART", {{"QEL_6", {"ans\r\n"}}});
  od_test_begin(true);
  // show_art_screen has no fallback: the first call finds no ASC library, the second finds the ANS
  // library but no such section in it.
  EXPECT_EQ(show_art_screen("QEL_6", "ASC"), 0);
  EXPECT_EQ(show_art_screen("QEL_7", "ANS"), 0);
  EXPECT_EQ(show_art_screen("QEL_6", "ANS"), 1);
}

TEST_F(ScreenFilesTest, KeyPressStopsALongScreenAfterTheCurrentLine) {
  NEED_LIBRARIES();
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i));
  library("QEL_ASC.ART", {{"QEL_ZR_7", lines}});
  od_test_begin(false);
  // The key waits before the screen starts. show_art_screen looks for one after each line it
  // sends, so it stops after 1 of the 40 lines and still returns 1.
  od_test_feed_keys("x");
  EXPECT_EQ(show_screen(od_terminal(), "QEL_ZR_7"), 1);
  EXPECT_EQ(od_test_take_output(), "line 0\r\n");
  EXPECT_EQ(od_get_key(false), 0);  // the key was taken
}

TEST_F(ScreenFilesTest, DamagedLibraryIsReportedAndTheNextFormShown) {
  NEED_LIBRARIES();
  std::string image = art::build_art_library({{"QEL_6", {"ans-1\r\n", "ans-2\r\n"}}});
  // Cutting the image at its last "@#" makes the library damaged. Lines are collected in full
  // before any is sent, so "ans-1" must not appear although it is still in the file.
  write("QEL_ANS.ART", image.substr(0, image.rfind("@#")));
  library("QEL_ASC.ART", {{"QEL_6", {"asc-form"}}});
  od_test_begin(true);
  EXPECT_NE(show_screen(od_terminal(), "QEL_6"), 0);
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("QEL_ANS.ART is damaged"), std::string::npos) << out;
  EXPECT_EQ(out.find("ans-1"), std::string::npos);
  EXPECT_NE(out.find("asc-form"), std::string::npos);
}

TEST_F(ScreenFilesTest, DisplayFileInTheGameDirectoryWinsOverTheLibrary) {
  NEED_DISPLAY_FILES();
  NEED_LIBRARIES();
  library("QEL_ANS.ART", {{"QEL_6", {"from-library\r\n"}}});
  // The mixed-case name also checks that display files are found in any letter case.
  write("qel_6.Ans", "from-display-file\r\n");
  od_test_begin(true);
  EXPECT_NE(show_screen(od_terminal(), "QEL_6"), 0);
  std::string out = od_test_take_output();
  EXPECT_NE(out.find("from-display-file"), std::string::npos) << out;
  EXPECT_EQ(out.find("from-library"), std::string::npos);
}

TEST_F(ScreenFilesTest, PlainTerminalNeverTriesTheAnsiForms) {
  NEED_DISPLAY_FILES();
  write("QEL_1.ANS", "ansi-file\r\n");
  write("QEL_1.ASC", "plain-file\r\n");
  od_test_begin(false);
  EXPECT_NE(show_screen(od_terminal(), "QEL_1"), 0);
  std::string out = od_test_take_output();
  EXPECT_EQ(out.find("ansi-file"), std::string::npos);
  EXPECT_NE(out.find("plain-file"), std::string::npos);
}

}  // namespace
