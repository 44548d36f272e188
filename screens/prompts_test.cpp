#include "screens/prompts.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cctype>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/output_buffer.h"
#include "doorkit/testing/memory_link.h"

namespace {

class PromptsTest : public ::testing::Test {
 protected:
  void TearDown() override { od_test_end(); }
};

struct KeyCase {
  const char* keys;
  const char* typed;
  char answer;
};

// The same answers in both modes: window mode filters through wait_key, plain
// mode through the kit's od_get_answer.
const KeyCase KEY_CASES[] = {
    {"YN\n\r", "y", 'Y'},
    {"YN\n\r", "XqN", 'N'},          // keys outside the set are passed over
    {"YN\n\r", "\r", '\r'},          // Enter answers a set that holds it
    {"YN\n\rQ", "q", 'Q'},
    {"1234SRQ", "\r7s", 'S'},        // Enter is no answer without "\r"
    {"ANY", "z", 'Z'},
    {"any", "%", '%'},
    {"Any", "\r", '\r'},
};

TEST_F(PromptsTest, WindowModeAnswers) {
  for (const auto& c : KEY_CASES) {
    od_test_begin(true);
    od_test_feed_keys(c.typed);
    EXPECT_EQ(prompt_key("Question", "", c.keys, 0), c.answer) << c.keys << " / " << c.typed;
    od_test_end();
  }
}

TEST_F(PromptsTest, PlainModeAnswers) {
  for (const auto& c : KEY_CASES) {
    od_test_begin(false);
    od_test_feed_keys(c.typed);
    char got = prompt_key("Question", "", c.keys, 0);
    // Plain mode returns what the kit returned: any case for "ANY".
    char want = c.answer;
    if (strcasecmp(c.keys, "ANY") == 0) want = c.typed[0];
    EXPECT_EQ(toupper((unsigned char)got), toupper((unsigned char)want)) << c.keys << " / " << c.typed;
    od_test_end();
  }
}

TEST_F(PromptsTest, RipTerminalGetsTheWindowToo) {
  od_test_begin(false, false, true);
  od_test_feed_keys("n");
  EXPECT_EQ(prompt_key("Question", "", "YN\n\r", 1), 'N');
}

TEST_F(PromptsTest, WindowModeNeverAnswersALowerCaseSet) {
  od_test_begin(true);
  od_test_feed_keys("yY");
  // Nothing in "yn" can be typed: the keys run out and the kit ends the call.
  EXPECT_THROW(prompt_key("Question", "", "yn", 0), OdExitCalled);
}

TEST_F(PromptsTest, TextsArePrintedAsTheyAreInBothModes) {
  for (bool ansi : {true, false}) {
    od_test_begin(ansi);
    // Answered at the wait, so that the question went out first (a key
    // typed ahead answers it before anything is sent).
    std::string out;
    od_test_answer_waits([&out] {
      out = od_test_take_output();
      return std::string("x");
    });
    prompt_key("`bright cyan`100%s taken", "second line", "ANY", 0);
    EXPECT_NE(out.find("100%s taken"), std::string::npos) << out;
    EXPECT_NE(out.find("second line"), std::string::npos) << out;
    od_test_end();
  }
}

// A window that stands where another stood costs about its text, where
// drawing it again cost some 700 bytes before the text; the same question
// once more costs nothing.
TEST_F(PromptsTest, AWindowWhereAnotherStoodCostsLittleMoreThanItsText) {
  const char* first = "Do you want to take a piece out of the start (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?";
  const char* line1 = "Move which piece (`bright cyan`1`cyan`-`bright cyan`4`cyan`), `bright cyan`s`cyan`)kip this "
                      "turn,`bright cyan`r`cyan`)edraw the screen";
  const char* line2 = "or `bright cyan`q`cyan`)uit)?";
  od_test_begin(true);
  kit::output_counts_reset();
  od_set_attrib(3);
  od_set_cursor(21, 7);
  od_printf("%s", line1);
  od_set_attrib(3);
  od_set_cursor(22, 7);
  od_printf("%s", line2);
  const uint64_t text = kit::output_counts().drawn;  // the text alone, as drawn

  od_test_begin(true);
  od_control.before_exit = nullptr;
  std::string out;
  od_test_answer_waits([&out] {
    out = od_test_take_output();
    return std::string("Y");
  });
  prompt_key(first, "", "YN\n\r", 1);
  prompt_key(line1, line2, "YN\n\r", 1);
  EXPECT_LE(out.size() * 10, text * 12) << "at most 1.2 x its text: " << out.size() << " for " << text;
  EXPECT_EQ(std::string::npos, out.find("Make your choice")) << "the frame stands already";
  prompt_key(line1, line2, "YN\n\r", 1);
  EXPECT_EQ("", out) << "nothing changed";
}

TEST_F(PromptsTest, WindowLinesSitInsideTheWindow) {
  od_test_begin(true);
  od_set_cursor(1, 1);
  od_disp_str("M");
  bool model = od_screen_cell(1, 1).ch == 'M';
  od_test_end();
  ASSERT_TRUE(model) << "the door kit keeps no screen model";
  for (int low : {0, 1}) {
    od_test_begin(true);
    int top = low ? 20 : 10;
    // With no key to come the kit ends the call inside the key wait, so the
    // screen still shows the window as the caller saw it.
    EXPECT_THROW(prompt_key("first", "second", "Y", low), OdExitCalled);
    EXPECT_EQ(od_screen_cell(top + 1, 7).ch, 'f') << low;
    EXPECT_EQ(od_screen_cell(top + 2, 7).ch, 's') << low;
    EXPECT_EQ(od_screen_cell(top + 1, 7).attr, 3) << low;
    EXPECT_NE(od_screen_cell(top, 5).ch, ' ') << low;        // the border
    EXPECT_NE(od_screen_cell(top + 3, 75).ch, ' ') << low;
    std::string title_row;
    for (int column = 5; column <= 75; ++column) title_row += (char)od_screen_cell(top, column).ch;
    EXPECT_NE(title_row.find("Make your choice"), std::string::npos) << title_row;
    od_test_end();
  }
}

TEST_F(PromptsTest, PressAnyKeyShowsThePromptAndReturnsTheKey) {
  od_test_begin(false);
  od_test_feed_keys("k");
  EXPECT_EQ(press_any_key(), 'k');
  EXPECT_EQ(od_test_take_output(), std::string(25, ' ') + "< Press any key to continue >");
}

TEST_F(PromptsTest, PlainPromptsStandOnTheirOwnLinesWithTheAnswerEchoed) {
  struct Case {
    const char* name;
    const char* before;  // what the screen shows on the current line
    const char* line2;
    const char* keys;
    const char* typed;
    std::string shown;
  };
  const Case cases[] = {
      {"after text, two lines, a letter", "Die", "or q)uit)?", "1234SRQ", "s",
       "Die\r\nMove?\r\nor q)uit)? S\r\n"},
      {"at column 1, one line, Enter", "", "", "YN\n\r", "\r", "Move?\r\n"},
      {"a line that ends in a blank gets no second blank", "", "Go ", "YN\n\r", "y",
       "Move?\r\nGo Y\r\n"},
      {"any key is not echoed", "x", "", "ANY", "z", "x\r\nMove?\r\n"},
  };
  for (const Case& c : cases) {
    od_test_begin(false);
    od_disp_str(c.before);
    od_test_feed_keys(c.typed);
    prompt_key("Move?", c.line2, c.keys, 1);
    EXPECT_EQ(od_test_take_output(), c.shown) << c.name;
    od_test_end();
  }
}

TEST_F(PromptsTest, PressAnyKeyTakesANewLineRatherThanWrap) {
  for (int column : {27, 28}) {
    od_test_begin(false);
    od_disp_str(std::string(static_cast<size_t>(column - 1), 'a').c_str());
    od_test_take_output();
    od_test_feed_keys("k");
    press_any_key();
    std::string out = od_test_take_output();
    EXPECT_EQ(out.rfind("\r\n", 0) == 0, column == 28) << "from column " << column << ": " << out;
    od_test_end();
  }
}

TEST_F(PromptsTest, WaitKeyUpperCases) {
  od_test_begin(false);
  od_test_feed_keys("a1");
  EXPECT_EQ(wait_key(), 'A');
  EXPECT_EQ(wait_key(), '1');
  EXPECT_THROW(wait_key(), OdExitCalled);  // no key ever comes: the kit ends the call
}

TEST_F(PromptsTest, NewPageOnlyClearsExceptOnRip) {
  od_test_begin(true);
  new_page();
  std::string ansi = od_test_take_output();
  od_test_end();
  od_test_begin(false, false, true);
  new_page();
  std::string rip = od_test_take_output();
  EXPECT_EQ(rip.substr(rip.size() - 4), "\n\r\n\r");
  EXPECT_EQ(ansi.find("\n\r\n\r"), std::string::npos);
}

}  // namespace
