// A hub's sending costs the same few forced writes per package however many
// destinations the package has, and a send that a run left half done looks
// at the netmail directory once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "core/game.h"
#include "doorkit/testing/memory_link.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/league_outcome_test_support.h"
#include "league/league_test_support.h"
#include "league/package_send.h"
#include "platform/file_faults.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

class PackageSend : public LeagueTest {
 protected:
  // BBS 1, the hub of a wagon wheel of itself and `members` members.
  void hub_of(int members) {
    empty_game_directory();
    std::vector<LeagueNode> nodes;
    for (int n = 1; n <= members + 1; ++n)
      nodes.push_back(make_node(("1:1/" + std::to_string(n)).c_str(), n, ("BBS " + std::to_string(n)).c_str(), false));
    become(1, "1:1/1", nodes, true);
    job.netmail_numbers = {};
    od_test_take_output();
  }
  std::string package_from(int maker) {
    return make_zip({{"QEL_ZR_R.DAT", route_record_bytes(maker, 1700000000)},
                     {"QEL_ZR_P.DAT", player_bytes({make_player("Ann", "Ann Real", maker, 3, 100)})},
                     {"FROMBBS.DAT", "1:1/" + std::to_string(maker) + "\n"}});
  }
  LeagueOutcome outcome() const { return league_outcome(dir_, dir_ + "netmail/", dir_ + "inbound/"); }
  // Every member but `origin` has one copy and one netmail.
  void expect_one_copy_each(int members, int origin) {
    LeagueOutcome o = outcome();
    EXPECT_TRUE(o.faults.empty()) << describe(o);
    std::set<int> reached;
    for (const auto& [node, copies] : o.copies) {
      EXPECT_EQ(1u, copies.size()) << "to " << node;
      reached.insert(node);
    }
    std::set<int> expected;
    for (int n = 2; n <= members + 1; ++n)
      if (n != origin) expected.insert(n);
    EXPECT_EQ(expected, reached);
    EXPECT_FALSE(plat::is_directory(dir_ + "OUTBOUND/SENDING")) << "the entry goes once all is sent";
  }
};

TEST_F(PackageSend, ThirtyDestinationsCostTheForcedWritesOfTwo) {
  struct Case {
    const char* what;
    int origin;  // 1: the hub's own package
    std::function<void()> job;
  } cases[] = {
      {"a member's package the inbound job forwards", 2,
       [this] {
         write_file("inbound/ZR010101.001", package_from(2));
         process_inbound(job);
       }},
      {"a package forwarded on receipt", 2,
       [this] {
         write_file("inbound/ZR010101.001", package_from(2));
         send_package(job, 1, 2, dir_ + "inbound/ZR010101.001");
       }},
      {"the hub's own package", 1,
       [this] {
         write_file("OUT/QEL_ZR_M.3", league_message("Ann", "Ann Real", "Zed", "Hi"));
         send_package(job, 0, 1, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<int, int> syncs;
    for (int destinations : {2, 30}) {
      int members = destinations + (c.origin == 1 ? 0 : 1);
      hub_of(members);
      plat::FileFaults counting;
      c.job();
      syncs[destinations] = counting.count(plat::STEP_SYNC);
      // The plan twice (made with the copies' names, and once they are
      // made), one flush for the copies and one for their netmails.
      EXPECT_EQ(1, counting.count(plat::STEP_SYNC, "OUTBOUND/ZR")) << destinations;
      EXPECT_EQ(1, counting.count(plat::STEP_SYNC, "netmail/")) << destinations;
      EXPECT_EQ(2, counting.count(plat::STEP_SYNC, "SENDS")) << destinations;
      expect_one_copy_each(members, c.origin);
    }
    EXPECT_EQ(syncs[2], syncs[30]) << "forced writes of the whole job, with 2 and with 30 destinations";
  }
}

// An inbound run that takes many packages forwards them together: its
// forced writes are a few for the whole run (the players, the entries, the
// history, the plans twice, the copies and the netmails), the same for one
// package as for ten, and for ten destinations as for two.
TEST_F(PackageSend, AnInboundRunOfTenPackagesCostsTheForcedWritesOfOne) {
  struct Count {
    int syncs = 0;
    std::string each;  // the paths forced, for the trace
  };
  auto count = [&](int packages, int destinations) {
    const int members = destinations + 1;  // a package goes to every member but its maker
    hub_of(members);
    for (int i = 0; i < packages; ++i)
      write_file("inbound/ZR0101" + std::to_string(10 + i) + ".001",
                 make_zip({{"QEL_ZR_R.DAT", route_record_bytes(2 + i % members, 1700000000 + i)},
                           {"QEL_ZR_P.DAT", player_bytes({make_player(("P" + std::to_string(i)).c_str(), "Far Away",
                                                                      static_cast<int16_t>(2 + i % members), 3, 100)})},
                           {"FROMBBS.DAT", "1:1/" + std::to_string(2 + i % members) + "\n"}}));
    Count c;
    {
      plat::FileFaults counting;
      process_inbound(job);
      for (const plat::FileFaults::Call& call : counting.calls())
        if (call.step == plat::STEP_SYNC) {
          ++c.syncs;
          c.each += call.path + "\n";
        }
    }
    std::string out = od_test_take_output();
    LeagueOutcome o = outcome();
    EXPECT_TRUE(o.faults.empty()) << describe(o);
    size_t copies = 0;
    for (const auto& [node, to_node] : o.copies) copies += to_node.size();
    EXPECT_EQ(static_cast<size_t>(packages * destinations), copies) << out;
    EXPECT_FALSE(plat::is_directory(dir_ + "IN/TAKEN")) << out;
    return c;
  };
  Count one = count(1, 2), many = count(10, 10);
  // PLAYER.DAT, the entries, the history, the plans made and the plans
  // saying the copies are whole, the copies, the netmails.
  EXPECT_EQ(7, many.syncs) << many.each;
  EXPECT_EQ(one.syncs, many.syncs) << "one package:\n" << one.each << "ten:\n" << many.each;
}

// A hub's run names every copy at once, under the DOS rules too: each copy
// of the run has a name of its own, in the form receivers look for, and no
// name waits for the clock (the run never sleeps).  Copies are named as a
// plan is made, or, for a plan an earlier run left with its destinations
// only planned, before they are made.
TEST_F(PackageSend, EveryCopyOfARunGetsANameOfItsOwnWithoutWaiting) {
  const int members = 20, packages = 12;
  struct Case {
    const char* what;
    std::function<void()> lay_out, job;
    size_t copies;
  } cases[] = {
      {"an inbound run of twelve packages and the hub's own",
       [&] {
         for (int i = 0; i < packages; ++i) {
           const int maker = 2 + i % members;
           write_file("inbound/ZR0101" + std::to_string(10 + i) + ".001",
                      make_zip({{"QEL_ZR_R.DAT", route_record_bytes(maker, 1700000000 + i)},
                                {"QEL_ZR_P.DAT", player_bytes({make_player(("P" + std::to_string(i)).c_str(),
                                                                           "Far Away", static_cast<int16_t>(maker), 3,
                                                                           100)})},
                                {"FROMBBS.DAT", "1:1/" + std::to_string(maker) + "\n"}}));
         }
         write_file("OUT/QEL_ZR_M.3", league_message("Ann", "Ann Real", "Zed", "Hi"));
       },
       [this] {
         process_inbound(job);
         send_package(job, 0, 1, "");
       },
       static_cast<size_t>(members + packages * (members - 1))},
      {"twelve plans left with every destination planned",
       [&] {
         plat::make_directory(dir_ + "OUTBOUND/SENDING");
         for (int i = 0; i < packages; ++i) {
           std::string entry = "OUTBOUND/SENDING/00000000000" + std::to_string(i % 10) + "-0" + std::to_string(10 + i);
           plat::make_directory(dir_ + entry);
           write_file(entry + "/PACKAGE.ZIP", package_from(1));
           std::string plan;
           for (int n = 2; n <= members + 1; ++n) plan += std::to_string(n) + " planned \n";
           write_file(entry + "/SENDS", plan);
         }
       },
       [this] { send_waiting_packages(job); }, static_cast<size_t>(packages * members)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub_of(members);
    c.lay_out();
    build_rules = BuildRules::Dos;  // where pause_ms really waits
    const int64_t sleeps = plat::sleeps_so_far();
    c.job();
    EXPECT_EQ(sleeps, plat::sleeps_so_far()) << "naming the copies waited";
    build_rules = BuildRules::Windows;

    std::vector<std::string> names = plat::list_directory(dir_ + "OUTBOUND/", "ZR*", true);
    EXPECT_EQ(c.copies, names.size()) << od_test_take_output();
    EXPECT_EQ(names.size(), std::set<std::string>(names.begin(), names.end()).size());
    for (const std::string& name : names) {
      ASSERT_EQ(9 + league_extension(site).size(), name.size()) << name;  // ZR<nn><ss><hh>.<league>
      EXPECT_EQ("ZR", name.substr(0, 2)) << name;
      EXPECT_EQ(std::string::npos, name.substr(2, 6).find_first_not_of("0123456789")) << name;
      EXPECT_LT(std::stoi(name.substr(4, 2)), 60) << name;
      EXPECT_EQ("." + league_extension(site), name.substr(8)) << name;
    }
    LeagueOutcome o = outcome();
    EXPECT_TRUE(o.faults.empty()) << describe(o);
    size_t copies = 0;
    for (const auto& [node, to_node] : o.copies) copies += to_node.size();
    EXPECT_EQ(c.copies, copies) << "every copy has its netmail";
  }
}

// A run died with every copy made and some netmails numbered: the next run
// reads each netmail in the directory once, not once per copy.
TEST_F(PackageSend, AHalfSentPlanLooksAtTheNetmailDirectoryOnce) {
  const int members = 30;
  hub_of(members);
  std::string entry = dir_ + "OUTBOUND/SENDING/000000000001-000/";
  ASSERT_TRUE(plat::make_directory(dir_ + "OUTBOUND/SENDING"));
  ASSERT_TRUE(plat::make_directory(entry));
  std::string package = package_from(1);
  write_file("OUTBOUND/SENDING/000000000001-000/PACKAGE.ZIP", package);
  std::string plan;
  NetmailNumbers dead_run;
  NetmailContext context = site.netmail;
  context.file_attach = 1;
  context.kill_file_sent = 1;
  std::snprintf(context.from_name, sizeof context.from_name, "QEL_ZR League 001");
  for (int n = 2; n <= members + 1; ++n) {
    std::string name = "OUTBOUND/ZR" + std::to_string(n) + "0000.001";
    write_file(name, package);
    plan += std::to_string(n) + " copied " + dir_ + name + "\n";
    if (n % 2 == 0) {  // its netmail was numbered before the run died
      std::snprintf(context.subject, sizeof context.subject, "%s", plat::absolute_path(dir_ + name).c_str());
      ASSERT_EQ(NETMAIL_SUCCESS, netmail_send(dead_run, &context, &site.netmail.nodes[n - 1], "", 0));
    }
  }
  write_file("OUTBOUND/SENDING/000000000001-000/SENDS", plan);
  const int numbered = members / 2;
  plat::FileFaults counting;
  send_waiting_packages(job);
  EXPECT_EQ(numbered, counting.count(plat::STEP_OPEN_READ, "netmail/")) << "each netmail read once";
  expect_one_copy_each(members, 1);
  EXPECT_EQ(members, static_cast<int>(plat::list_directory(dir_ + "netmail/", "*.msg").size()));
}

// A disk that fails a step of sending: the job says so and fails, the
// package waits, the mailer never finds a netmail without its copy, and
// the next run on a sound disk sends every copy once.
TEST_F(PackageSend, AFailingStepLeavesThePackageForTheNextRun) {
  const int members = 5;
  auto fault = [](unsigned steps, int nth, const char* path_part, bool lasting = false) {
    return plat::FileFault{.steps = steps, .nth = nth, .error = ENOSPC, .lasting = lasting, .path_part = path_part};
  };
  struct Case {
    const char* what;
    std::vector<plat::FileFault> faults;
  } cases[] = {
      {"the third copy", {fault(plat::STEP_COPY, 3, "OUTBOUND/ZR")}},
      {"every copy", {fault(plat::STEP_COPY, 1, "OUTBOUND/ZR", true)}},
      {"the copies' flush", {fault(plat::STEP_SYNC, 1, "OUTBOUND/ZR")}},
      {"the plan that names the copies", {fault(plat::STEP_WRITE, 1, "SENDS")}},
      {"the plan that says they are whole", {fault(plat::STEP_WRITE, 2, "SENDS")}},
      {"the second netmail", {fault(plat::STEP_WRITE, 2, "netmail/")}},
      {"a full netmail directory", {plat::full_disk("netmail/")}},
      {"the netmails' flush", {fault(plat::STEP_SYNC, 1, "netmail/")}},
      {"the third netmail's number", {fault(plat::STEP_RENAME, 3, ".msg.NEW")}},
      {"a netmail and the plan after it", {fault(plat::STEP_WRITE, 2, "netmail/"), fault(plat::STEP_WRITE, 3, "SENDS")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub_of(members);
    begin_new_job();
    write_file("inbound/ZR010101.001", package_from(2));
    std::string out;
    {
      plat::FileFaults faults;
      for (const plat::FileFault& f : c.faults) faults.fail(f);
      process_inbound(job);
      out = od_test_take_output();
    }
    EXPECT_TRUE(job.report.failed());
    EXPECT_NE(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(1u, plat::list_directory(dir_ + "IN/TAKEN/", "*", false).size()) << "the package waits";
    LeagueOutcome o = outcome();
    // What waits is the package, and copies that are to get their netmail.
    for (const std::string& f : o.faults)
      EXPECT_TRUE(f == "IN/TAKEN left behind" || f.find("without its netmail") != std::string::npos) << f;
    EXPECT_LT(o.copies.size(), static_cast<size_t>(members - 1)) << "not every destination got its netmail";

    begin_new_job();
    process_inbound(job);
    out = od_test_take_output();
    EXPECT_FALSE(job.report.failed()) << out;
    expect_one_copy_each(members, 2);
    EXPECT_TRUE(plat::list_directory(dir_ + "IN/", "*", false).empty()) << out;
  }
}

}  // namespace
}  // namespace league_test

namespace league_test {
namespace {

// A package that an earlier run left half sent is announced from and to the
// league's name whichever job sends it: the INBOUND job resumes such sends
// before it sends anything of its own.
TEST_F(PackageSend, AResumedSendIsAddressedToTheLeague) {
  struct Case {
    const char* what;
    std::function<void()> job;
  } cases[] = {
      {"the inbound job", [this] { process_inbound(job); }},
      {"the outbound job", [this] { send_waiting_packages(job); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub_of(2);
    plat::make_directory(dir_ + "OUTBOUND/SENDING");
    plat::make_directory(dir_ + "OUTBOUND/SENDING/000000000001-000");
    write_file("OUTBOUND/SENDING/000000000001-000/PACKAGE.ZIP", package_from(1));
    write_file("OUTBOUND/SENDING/000000000001-000/SENDS", "2 planned \n3 planned \n");
    c.job();
    ASSERT_EQ(netmail_destinations(), (std::vector<int>{2, 3})) << od_test_take_output();
    for (int n : {1, 2}) {
      std::string m = read_file("netmail/" + std::to_string(n) + ".msg");
      EXPECT_EQ(std::string(m.c_str()), "QEL_ZR League 001");       // from
      EXPECT_EQ(std::string(m.c_str() + 36), "QEL_ZR League 001");  // to
    }
  }
}

// With BinkleyOutbound a node that binkd holds (its .bsy, or .csy while it
// calls) is tried a few times; its flow file is not touched, and its copy
// waits in OUTBOUND/SENDING for the next run, which lists it.
TEST_F(PackageSend, ANodeBinkdHoldsGetsItsCopyAtTheNextRun) {
  hub_of(3);
  od_control.log_file = dir_ + "QEL1.LOG";
  // Not "outbound": on a file system that ignores case that is OUTBOUND.
  const std::string outbound = dir_ + "binkd/";
  plat::make_directory(outbound);
  std::snprintf(site.config.binkley_outbound, sizeof site.config.binkley_outbound, "%s", outbound.c_str());
  write_file("binkd/00010003.flo", "^/mail/binkd-own.pkt\n");
  write_file("binkd/00010003.bsy", "");
  write_file("binkd/00010004.csy", "");
  write_file("OUT/QEL_ZR_M.3", league_message("Ann", "Ann Real", "Zed", "Hi"));
  const int64_t slept = plat::sleeps_so_far();
  send_package(job, 0, 1, "");
  EXPECT_GT(plat::sleeps_so_far(), slept) << "the busy nodes are tried again before the copies are left";
  std::string out = od_test_take_output();
  for (const char* node : {"1:1/3", "1:1/4"}) {
    EXPECT_NE(out.find(std::string("busy with ") + node + ": its package copy waits for the next run"),
              std::string::npos)
        << out;
    EXPECT_NE(read_file("QEL1.LOG").find(std::string("The node ") + node + " is busy"), std::string::npos);
  }
  EXPECT_EQ("^/mail/binkd-own.pkt\n", read_file("binkd/00010003.flo")) << "a held node's flow file is not touched";
  EXPECT_FALSE(plat::file_exists(outbound + "00010004.flo"));
  EXPECT_EQ("", read_file("binkd/00010003.bsy")) << "binkd's flag stays binkd's";
  EXPECT_TRUE(plat::is_directory(dir_ + "OUTBOUND/SENDING")) << "the package waits for the next run";
  EXPECT_TRUE(plat::list_directory(dir_ + "netmail/", "*").empty()) << "no netmail is written";
  LeagueOutcome first = league_outcome(dir_, dir_ + "netmail/", dir_ + "inbound/", outbound);
  EXPECT_EQ(1u, first.copies.size()) << describe(first);
  EXPECT_EQ(1u, first.copies.count(2)) << describe(first);

  // binkd is done with both: the next run sends what waits.
  plat::remove_file(outbound + "00010003.bsy");
  plat::remove_file(outbound + "00010004.csy");
  resume_pending_sends(job);
  EXPECT_EQ(0u, read_file("binkd/00010003.flo").find("^/mail/binkd-own.pkt\n^" + plat::absolute_path(dir_ + "OUTBOUND/ZR03")))
      << read_file("binkd/00010003.flo");
  // Every member has its copy listed once (binkd's own line apart), and no
  // flag or work file is left.
  write_file("binkd/00010003.flo", read_file("binkd/00010003.flo").substr(std::strlen("^/mail/binkd-own.pkt\n")));
  LeagueOutcome after = league_outcome(dir_, dir_ + "netmail/", dir_ + "inbound/", outbound);
  EXPECT_TRUE(after.faults.empty()) << describe(after);
  EXPECT_EQ((std::set<int>{2, 3, 4}), [&] {
    std::set<int> reached;
    for (const auto& [node, copies] : after.copies)
      if (copies.size() == 1) reached.insert(node);
    return reached;
  }()) << describe(after);
  EXPECT_FALSE(plat::is_directory(dir_ + "OUTBOUND/SENDING"));
}

}  // namespace
}  // namespace league_test
