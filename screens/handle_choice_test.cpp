/*
 * Types keys ahead into an in-memory terminal, runs choose_handle, and checks the index returned,
 * the number of questions asked and whether the invalid-name notice appears.
 */
#include "screens/handle_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/testing/memory_link.h"

namespace {

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

struct ChoiceCase {
  const char* keys;
  int chosen;
  int asked;  // questions shown
};

TEST(HandleChoice, TheFirstChoiceTakenIsTheAnswer) {
  const std::vector<HandleChoice> choices = {{"Anna", "Home BBS"}, {"Brian", "Third BBS"}, {"Dan", "Home BBS"}};
  // Each row traces one run of keys. In "xnn\n" the x is passed over, the two n refuse Anna and
  // Brian, and the line feed takes Dan: index 2 after 3 questions.
  const ChoiceCase cases[] = {
      {"y", 0, 1},
      {"\r", 0, 1},     // Enter takes the player asked about
      {"nY", 1, 2},
      {"xnn\n", 2, 3},  // keys outside the set are passed over
      {"nnnk", -1, 3},  // none taken: the notice, then a key
  };
  for (const ChoiceCase& c : cases) {
    od_test_begin(false);
    od_test_feed_keys(c.keys);
    // The typed text holds "%s" so that using it as a format would change the notice checked
    // below.
    EXPECT_EQ(c.chosen, choose_handle(choices, "an%s")) << c.keys;
    std::string out = od_test_take_output();
    EXPECT_EQ(c.asked, count_of(out, "Do you mean ")) << c.keys;
    EXPECT_EQ(c.chosen < 0, out.find("an%s is an Invalid Name!  List the players for valid names.") !=
                                std::string::npos)
        << c.keys << out;
    if (c.asked >= 2) EXPECT_LT(out.find("Do you mean Anna on Home BBS"), out.find("Do you mean Brian on Third BBS"));
    od_test_end();
  }
}

TEST(HandleChoice, NoChoicesIsTheNoticeAlone) {
  od_test_begin(false);
  // This key answers the wait after the notice. The null `typed` is shown as empty text, so the
  // notice starts at " is an".
  od_test_feed_keys("k");
  EXPECT_EQ(-1, choose_handle({}, nullptr));
  std::string out = od_test_take_output();
  EXPECT_EQ(0, count_of(out, "Do you mean"));
  EXPECT_NE(std::string::npos, out.find(" is an Invalid Name!")) << out;
  od_test_end();
}

}  // namespace
