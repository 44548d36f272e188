// The report a run hands its jobs puts on the caller's link exactly what the
// kit's own calls would: the jobs below frame/ speak only through it, so a
// difference here would change every console line they print.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "frame/kit_report.h"

namespace {

class KitReport : public ::testing::TestWithParam<bool> {
 protected:
  // What `speak` puts on a fresh link: the kit sends only what changes, so
  // each side starts from the same screen.
  template <typename Speak>
  std::string sent_by(Speak speak) {
    od_test_begin(GetParam());
    speak();
    std::string sent = od_test_take_output();
    od_test_end();
    return sent;
  }
};

TEST_P(KitReport, SpeaksAsTheKitsOwnCalls) {
  const Report report = kit_report();
  const std::string name = "Bob`s `red` %s board";  // a colour code and a % in an argument stay text
  struct {
    const char* what;
    void (*kit)(const std::string& name);
    void (*job)(const Report& report, const std::string& name);
  } cases[] = {
      {"a formatted line",
       [](const std::string& n) { od_printf("`bright cyan`     - From `cyan`%s (%d%%)\n\r", n.c_str(), 42); },
       [](const Report& r, const std::string& n) { r.sayf("`bright cyan`     - From `cyan`%s (%d%%)\n\r", n.c_str(), 42); }},
      {"a text as it stands", [](const std::string& n) { od_disp_str(("`Cyan`" + n + "\n\r").c_str()); },
       [](const Report& r, const std::string& n) { r.say("`Cyan`" + n + "\n\r"); }},
      {"a fresh page", [](const std::string&) { od_clr_scr(); },
       [](const Report& r, const std::string&) { r.clear_console(); }},
  };
  for (const auto& c : cases) {
    const std::string by_kit = sent_by([&] { c.kit(name); });
    EXPECT_EQ(sent_by([&] { c.job(report, name); }), by_kit) << c.what;
    EXPECT_FALSE(by_kit.empty()) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndAnsi, KitReport, ::testing::Bool());

TEST(JobReport, CountsOnlyWhatIsCountedAsAFailure) {
  std::string console, log;
  Report report([&](const std::string& text) { console += text; }, [&](const std::string& line) { log += line + "|"; });
  report.tell("`bright red`ERROR\n\r", "ERROR: full disk");
  EXPECT_FALSE(report.failed()) << "a line told is no failure of itself";
  report.count_failure();
  report.count_failure();
  EXPECT_EQ(report.failures(), 2);
  EXPECT_EQ(console, "`bright red`ERROR\n\r");
  EXPECT_EQ(log, "ERROR: full disk|");
  Report silent;
  silent.sayf("%s", "nothing");  // no calls handed in: nothing to say it to, and nothing breaks
  silent.clear_console();
  EXPECT_FALSE(silent.failed());
}

}  // namespace
