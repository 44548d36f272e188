#include <gtest/gtest.h>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"

namespace {

TEST(DisplayText, ColourSequencesThatChangeNothingAreNotSent) {
  od_test_begin(true);
  od_printf("`cyan`x");  // the terminal's attribute is known from here on
  od_test_take_output();
  // The bell at the end sends the bytes as they were drawn (no repainting
  // gives a bell), so that they show what the art's sequences became.
  od_disp_emu("\x1b[0;36mA\x1b[36mB\x1b[0;1;36mC\x1b[1;36mD\x1b[0;36;40mE\a", true);
  EXPECT_EQ("AB\x1b[0;1;36mCD\x1b[0;36;40mE\a", od_test_take_output());
  EXPECT_EQ(3, od_screen_cell(1, 3).attr);    // B stays cyan
  EXPECT_EQ(11, od_screen_cell(1, 5).attr);   // D bright cyan
  EXPECT_EQ(3, od_screen_cell(1, 6).attr);    // E cyan again
  od_test_end();
}

}  // namespace
