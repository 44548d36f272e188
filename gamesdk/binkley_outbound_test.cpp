// binkd's outbound as the game writes it: the flow file's name for a node of
// the default zone, of another zone and a point; its lines; the busy flag;
// appends that never tear a flow file or lose a line.
#include "gamesdk/binkley_outbound.h"

#include <gtest/gtest.h>

#include "core/whole_file.h"
#include "platform/file_faults.h"
#include "platform/platform.h"

namespace {

class BinkleyOutbound : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plat::make_temp_directory(::testing::TempDir(), "bso");
    ASSERT_FALSE(dir_.empty());
    outbound_ = dir_ + "outbound/";
    ASSERT_TRUE(plat::make_directory(outbound_));
  }
  void TearDown() override { plat::remove_tree(dir_); }

  static std::string read(const std::string& path) {
    std::string text;
    read_whole_file(path, NO_FILE_LIMIT, &text);
    return text;
  }
  static void write(const std::string& path, const std::string& text) {
    ASSERT_EQ(WholeWrite::Written, write_whole_file(path, text));
  }
  static NetAddress address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
    return NetAddress{zone, net, node, point};
  }

  std::string dir_, outbound_;
};

TEST_F(BinkleyOutbound, TheFlowFileOfANodeAnotherZoneAndAPoint) {
  struct Case {
    const char* what;
    NetAddress to;
    FlowFlavour flavour;
    const char* path;  // under the directory holding the outbound
  } cases[] = {
      {"a node of the default zone", address(1, 1, 2), FlowFlavour::Normal, "outbound/00010002.flo"},
      {"net and node past 255, in lower-case hex", address(1, 5020, 1042), FlowFlavour::Crash,
       "outbound/139c0412.clo"},
      {"an address without a zone is of the default zone", address(0, 1, 3), FlowFlavour::Hold,
       "outbound/00010003.hlo"},
      {"another zone: outbound.ZZZ in three hex digits", address(2, 250, 10), FlowFlavour::Normal,
       "outbound.002/00fa000a.flo"},
      {"a zone past 255", address(300, 1, 1), FlowFlavour::Crash, "outbound.12c/00010001.clo"},
      {"a point of the default zone", address(1, 1, 2, 4), FlowFlavour::Normal, "outbound/00010002.pnt/00000004.flo"},
      {"a point of another zone", address(2, 250, 10, 17), FlowFlavour::Hold,
       "outbound.002/00fa000a.pnt/00000011.hlo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dir_ + c.path, flow_file_path(outbound_, 1, c.to, c.flavour));
    // The outbound named with or without its closing "/" is the same.
    EXPECT_EQ(dir_ + c.path, flow_file_path(dir_ + "outbound", 1, c.to, c.flavour));
  }
  // The default zone is the one of binkd's domain line: zone 2's files are
  // in the outbound itself when it is 2, zone 1's then in outbound.001.
  EXPECT_EQ(outbound_ + "00fa000a.flo", flow_file_path(outbound_, 2, address(2, 250, 10), FlowFlavour::Normal));
  EXPECT_EQ(dir_ + "outbound.001/00010002.flo", flow_file_path(outbound_, 2, address(1, 1, 2), FlowFlavour::Normal));
}

TEST_F(BinkleyOutbound, TheFlavourFollowsCrashAndHold) {
  EXPECT_EQ(FlowFlavour::Normal, flow_flavour(false, false));
  EXPECT_EQ(FlowFlavour::Crash, flow_flavour(true, false));
  EXPECT_EQ(FlowFlavour::Hold, flow_flavour(false, true));
  EXPECT_EQ(FlowFlavour::Hold, flow_flavour(true, true)) << "a held file never makes the mailer call";
}

TEST_F(BinkleyOutbound, ALineSendsTheFileAndDeletesIt) {
  EXPECT_EQ("^/srv/zarlo/OUTBOUND/ZR030952.001\n", flow_line("/srv/zarlo/OUTBOUND/ZR030952.001"));
  const std::string file = "/srv/zarlo/OUTBOUND/ZR030952.001";
  struct Case {
    const char* text;
    bool lists;
  } cases[] = {
      {"^/srv/zarlo/OUTBOUND/ZR030952.001\n", true},
      {"/srv/other\r\n^/srv/zarlo/OUTBOUND/ZR030952.001\r\n", true},  // written on DOS
      {"#/srv/zarlo/OUTBOUND/ZR030952.001", true},                     // no line end
      {"~/srv/zarlo/OUTBOUND/ZR030952.001\n", true},                   // binkd has sent it
      {"/srv/zarlo/OUTBOUND/ZR030952.001\n", true},
      {"^/srv/zarlo/OUTBOUND/ZR030952.0011\n", false},
      {"^/srv/zarlo/OUTBOUND/ZR030952\n", false},
      {"^^/srv/zarlo/OUTBOUND/ZR030952.001\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lists, flow_lists(c.text, file)) << c.text;
}

TEST_F(BinkleyOutbound, AppendsKeepEveryLineAndListAFileOnce) {
  const std::string flo = outbound_ + "00010002.flo", clo = outbound_ + "00010003.clo";
  // binkd's own line, and one cut short by a program that died writing it.
  write(flo, "^/mail/a.pkt\n");
  write(clo, "/mail/cut");
  FlowAppends appends;
  appends.add(flo, "/g/OUTBOUND/ZR020001.001");
  appends.add(clo, "/g/OUTBOUND/ZR030001.001");
  appends.add(flo, "/g/OUTBOUND/ZR020002.001");
  appends.add(flo, "/mail/a.pkt");               // listed already
  appends.add(flo, "/g/OUTBOUND/ZR020001.001");  // added twice
  plat::FileFaults counted;
  EXPECT_EQ((std::vector<bool>{true, true, true, true, true}), appends.publish());
  EXPECT_EQ("^/mail/a.pkt\n^/g/OUTBOUND/ZR020001.001\n^/g/OUTBOUND/ZR020002.001\n", read(flo));
  EXPECT_EQ("/mail/cut\n^/g/OUTBOUND/ZR030001.001\n", read(clo));
  EXPECT_EQ(1, counted.count(plat::STEP_SYNC)) << "both flow files forced to the disk in one step";
  EXPECT_EQ(2, counted.count(plat::STEP_RENAME));
  EXPECT_TRUE(plat::list_directory(outbound_, "*.NEW").empty());

  // Nothing new: no file is written.
  FlowAppends again;
  again.add(flo, "/g/OUTBOUND/ZR020002.001");
  EXPECT_EQ(std::vector<bool>{true}, again.publish());
  EXPECT_EQ(2, counted.count(plat::STEP_RENAME));
}

TEST_F(BinkleyOutbound, AFailedAppendLeavesTheFlowFileAsItWas) {
  const std::string flo = outbound_ + "00010002.flo";
  write(flo, "^/mail/a.pkt\n");
  for (unsigned step : {plat::STEP_WRITE, plat::STEP_SYNC, plat::STEP_RENAME}) {
    SCOPED_TRACE(step);
    FlowAppends appends;
    appends.add(flo, "/g/OUTBOUND/ZR020001.001");
    plat::FileFaults faults;
    faults.fail({.steps = step, .nth = 1, .error = ENOSPC});
    EXPECT_EQ(std::vector<bool>{false}, appends.publish());
    EXPECT_EQ("^/mail/a.pkt\n", read(flo));
    EXPECT_TRUE(plat::list_directory(outbound_, "*.NEW").empty());
  }
  // A work file that a run which died left is no hindrance.
  write(flo + ".NEW", "^/g/half");
  FlowAppends appends;
  appends.add(flo, "/g/OUTBOUND/ZR020001.001");
  EXPECT_EQ(std::vector<bool>{true}, appends.publish());
  EXPECT_EQ("^/mail/a.pkt\n^/g/OUTBOUND/ZR020001.001\n", read(flo));
}

TEST_F(BinkleyOutbound, TheBusyFlag) {
  const std::string stem = flow_stem(outbound_, 1, address(1, 1, 2));
  {
    BusyFlag flag;
    ASSERT_EQ(BusyFlag::Take::Taken, flag.take(stem));
    EXPECT_EQ(std::to_string(plat::process_id()) + " QEL_ZR\n", read(stem + ".bsy"));
    BusyFlag second;
    EXPECT_EQ(BusyFlag::Take::Busy, second.take(stem)) << "held by a live process";
    EXPECT_EQ(std::vector<std::string>{"00010002.bsy"}, plat::list_directory(outbound_, "*"));
  }
  EXPECT_FALSE(plat::file_exists(stem + ".bsy")) << "released at the end";

  // binkd's flags: busy, and calling; neither is touched.
  for (const char* held : {".bsy", ".csy"}) {
    SCOPED_TRACE(held);
    write(stem + held, "");
    BusyFlag flag;
    EXPECT_EQ(BusyFlag::Take::Busy, flag.take(stem));
    EXPECT_TRUE(plat::file_exists(stem + held));
    plat::remove_file(stem + held);
  }
  // A flag of a run of this program whose process is gone, and the work
  // file of one that died making it, are removed; the flag of a live one
  // (this process stands for it) is not.
  const int gone = 1 << 30;
  write(stem + ".bsy." + std::to_string(gone), std::to_string(gone) + " QEL_ZR\n");
  write(stem + ".bsy", std::to_string(gone) + " QEL_ZR\n");
  {
    BusyFlag flag;
    EXPECT_EQ(BusyFlag::Take::Taken, flag.take(stem));
    EXPECT_EQ(std::vector<std::string>{"00010002.bsy"}, plat::list_directory(outbound_, "*"));
  }
  write(stem + ".bsy", std::to_string(plat::process_id()) + " QEL_ZR\n");
  BusyFlag flag;
  EXPECT_EQ(BusyFlag::Take::Busy, flag.take(stem));
  plat::remove_file(stem + ".bsy");

  // A point's folder and another zone's come with the flag.
  BusyFlag point;
  EXPECT_EQ(BusyFlag::Take::Taken, point.take(flow_stem(outbound_, 1, address(2, 250, 10, 4))));
  EXPECT_TRUE(plat::is_regular_file(dir_ + "outbound.002/00fa000a.pnt/00000004.bsy"));
  point.release();
  // An outbound that cannot be written.
  plat::FileFaults faults;
  faults.fail(plat::read_only(outbound_));
  EXPECT_EQ(BusyFlag::Take::Failed, flag.take(stem));
}

}  // namespace
