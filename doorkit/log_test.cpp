/*
 * Checks three separate parts of the kit by their visible results: the log file on disk, the
 * return values of od_spawn and the status line's text. The log and status line tests first assign
 * a fresh OdControl, because od_control is global and would carry settings from one test into the
 * next.
 */
#include <gtest/gtest.h>

#include <regex>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/test_util.h"

namespace {

TEST(LogWrite, OneLineInTheClassicFormAppended) {
  kit_test::TempDir dir;
  od_control = OdControl{};
  od_control.log_file = dir.file("QEL1.LOG");
  od_log_write("Running Maintenance");
  // CR and LF each turn into one blank, so the pattern below wants two blanks between the words.
  od_log_write("two\r\nlines");
  std::string log = kit_test::read_file(od_control.log_file);
  std::regex form(
      "> [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-2][0-9]:[0-5][0-9]:[0-5][0-9] "
      "QEL_ZR Running Maintenance\n"
      "> [0-3][0-9] [A-Z][a-z][a-z] [0-9:]{8} QEL_ZR two  lines\n");
  EXPECT_TRUE(std::regex_match(log, form)) << log;
}

TEST(LogWrite, NothingWhenDisabledOrUnnamed) {
  kit_test::TempDir dir;
  od_control = OdControl{};
  od_control.log_file = dir.file("QEL1.LOG");
  // With a file name set, this flag alone has to stop the write, and before the file is created.
  od_control.logging_enabled = false;
  od_log_write("hidden");
  EXPECT_FALSE(plat::file_exists(od_control.log_file));
  od_control = OdControl{};
  od_log_write("nowhere");  // no file name: nothing, no crash
}

TEST(Spawn, ReportsStartAndExitCode) {
  EXPECT_EQ(od_spawn({"true"}), 0);
  EXPECT_EQ(od_spawn({"false"}), 1);
  EXPECT_EQ(od_spawn({"/nonexistent/program"}), -1);
  EXPECT_EQ(od_spawn({}), -1);
}

TEST(Statusline, NeverOnTheLinkAndOffWhenAsked) {
  od_control = OdControl{};
  od_control.statusline_help = "F1 user  F10 off";
  od_set_statusline(STATUS_HELP);
  EXPECT_EQ(kit::statusline_text(), "F1 user  F10 off");
  od_set_statusline(STATUS_NONE);
  EXPECT_EQ(kit::statusline_text(), "");
}

}  // namespace
