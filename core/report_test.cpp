#include <gtest/gtest.h>

#include <string>

#include "core/report.h"
#include "core/whole_file.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "platform/platform.h"

namespace {

class ReportFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = od_control;
    dir_ = plat::make_temp_directory(::testing::TempDir(), "zr_report_");
    ASSERT_FALSE(dir_.empty());
    od_control.log_file = dir_ + "QEL1.LOG";
    od_control.logging_enabled = true;
    od_control.log_program = "QEL_ZR";
  }
  void TearDown() override {
    od_test_end();
    od_control = saved_;
    plat::remove_tree(dir_);
  }
  // What the log holds after its time stamp: the program's tag and the text.
  std::string log_texts() const {
    std::string bytes, texts;
    read_whole_file(od_control.log_file, NO_FILE_LIMIT, &bytes);
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(at, end - at);
      size_t tag = line.find(" QEL_ZR ");
      texts += (tag == std::string::npos ? line : line.substr(tag + 1)) + "|";
      at = end + 1;
    }
    return texts;
  }

  OdControl saved_;
  std::string dir_;
};

// The screen gets the text whole, its own line end kept; the log one line,
// a line end in the log text turned into blanks as the log does with any.
TEST_F(ReportFailure, ScreenTextWholeAndOneLogLine) {
  const struct {
    bool ansi;
    const char* screen;
    const char* log;
    std::string sent, logged;
  } cases[] = {
      {false, "`bright red`ERROR OPENING /bbs/PLAYER.DAT\n\r", "ERROR Opening: /bbs/PLAYER.DAT",
       "ERROR OPENING /bbs/PLAYER.DAT\n\r", "QEL_ZR ERROR Opening: /bbs/PLAYER.DAT|"},
      {true, "`bright red`ERROR OPENING /bbs/PLAYER.DAT\n\r", "ERROR Opening: /bbs/PLAYER.DAT",
       "\x1b[0;1;31mERROR OPENING /bbs/PLAYER.DAT\n\r", "QEL_ZR ERROR Opening: /bbs/PLAYER.DAT|"},
      {true, "\n\r`BRIGHT RED`Error creating CURRENT.DAY\r\n", "Error creating CURRENT.DAY",
       "\n\r\x1b[0;1;31mError creating CURRENT.DAY\r\n", "QEL_ZR Error creating CURRENT.DAY|"},
      {true, "`RED`Insufficient memory.\n", "Insufficient memory", "\x1b[0;31mInsufficient memory.\n",
       "QEL_ZR Insufficient memory|"},
      {false, "ERROR OPENING CURRENT.DAY current day set to 0.\n\r",
       "ERROR Opening: CURRENT.DAY, current day set to 0", "ERROR OPENING CURRENT.DAY current day set to 0.\n\r",
       "QEL_ZR ERROR Opening: CURRENT.DAY, current day set to 0|"},
      {false, "`Bright red`IBBS ERROR: File Open Error\n\r", "IBBS ERROR: File Open Error\n\r",
       "IBBS ERROR: File Open Error\n\r", "QEL_ZR IBBS ERROR: File Open Error  |"},
  };
  for (const auto& c : cases) {
    plat::remove_file(od_control.log_file);
    od_test_begin(c.ansi);
    report_failure(c.screen, c.log);
    EXPECT_EQ(c.sent, od_test_take_output()) << c.screen;
    EXPECT_EQ(c.logged, log_texts()) << c.screen;
    od_test_end();
  }
}

// A text is shown as it stands: a per cent sign in a file name is no format.
TEST_F(ReportFailure, PerCentSignsAreText) {
  od_test_begin(false);
  report_failure("ERROR OPENING /bbs/100%s.DAT\n\r", "ERROR Opening: /bbs/100%s.DAT");
  EXPECT_EQ("ERROR OPENING /bbs/100%s.DAT\n\r", od_test_take_output());
  EXPECT_EQ("QEL_ZR ERROR Opening: /bbs/100%s.DAT|", log_texts());
}

}  // namespace
