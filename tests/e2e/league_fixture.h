// A league of BBSs in temporary game directories, run by the real program,
// with a small mailer of its own in between: it reads the stored netmail
// messages of each BBS and copies each attached package to the inbound
// directory of the BBS the INTL line addresses, deleting the package when
// the message asks for it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "league/league_test_support.h"
#include "gamesdk/netmail/netmail.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/league_secrets.h"
#include "tests/harness/harness.h"

namespace harness {

struct LeagueBbs {
  int number = 0;
  std::string address;
  std::unique_ptr<GameDir> dir;
};

class MailedLeague : public ::testing::Test {
 protected:
  static constexpr int kJobTimeoutMs = 30000;

  // `count` BBSs 1:1/1 ... numbered 1 to `count`, "League BBS <n>".
  // `hosts` gives each node's LinkHost line; `extra_lines` go into the
  // league's INTERBBS.CFG.  A signed league: each BBS makes its key with
  // KEYGEN, and INTERBBS.CFG lists the public keys.
  void make_league(bool wagon_wheel, const std::vector<std::string>& hosts, bool signed_league = true,
                   int count = 3, const std::vector<std::string>& extra_lines = {}) {
    InterBbsFile cfg;
    cfg.wagon_wheel = wagon_wheel;
    cfg.extra_lines = extra_lines;
    for (int n = 1; n <= count; ++n) {
      InterBbsNode node;
      node.address = "1:1/" + std::to_string(n);
      node.number = n;
      node.name = "League BBS " + std::to_string(n);
      node.hosts = hosts.empty() ? "" : hosts[n - 1];
      cfg.nodes.push_back(node);
    }
    for (int n = 1; n <= count; ++n) {
      LeagueBbs b;
      b.number = n;
      b.address = "1:1/" + std::to_string(n);
      b.dir = std::make_unique<GameDir>();
      GameDir& d = *b.dir;
      d.make_dir("netmail");
      d.make_dir("inbound");
      d.make_dir("OUT");
      d.config.system_name = "League BBS " + std::to_string(n);
      d.config.league = "001";
      d.config.this_bbs_address = b.address;
      d.config.netmail_dir = d.path() + "netmail";
      d.config.inbound_dir = d.path() + "inbound/";
      d.write_config();
      d.write_interbbs(cfg);
      bbs_.push_back(std::move(b));
    }
    if (!signed_league) return;
    for (int n = 1; n <= count; ++n) {
      run(n, "KEYGEN");
      cfg.nodes[n - 1].key = dir(n).league_public_key();
      ASSERT_EQ(cfg.nodes[n - 1].key.size(), 64u) << "BBS " << n;
      EXPECT_NE(console_.find("LinkKey " + cfg.nodes[n - 1].key), std::string::npos) << "KEYGEN shows the key";
    }
    for (int n = 1; n <= count; ++n) dir(n).write_interbbs(cfg);
  }

  GameDir& dir(int n) { return *bbs_[n - 1].dir; }

  // A package's path must fit the 71 characters of a netmail subject.
  bool path_too_long() {
    for (LeagueBbs& b : bbs_)
      if (b.dir->path().size() + std::strlen("OUTBOUND/ZR010101.001") > 71) return true;
    return false;
  }

  // Runs one sysop job and waits for its end, which is to be `exit_code`.
  void run(int n, const std::string& mode, int exit_code = 0) {
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.args = std::vector<std::string>{};
    for (size_t at = 0; at < mode.size();) {  // "KEYGEN NEXT" is two words
      size_t blank = mode.find(' ', at);
      if (blank == std::string::npos) blank = mode.size();
      o.args->push_back(mode.substr(at, blank - at));
      at = blank + 1;
    }
    ScriptedCaller job(dir(n), o);
    std::optional<int> code = job.wait_exit(kJobTimeoutMs);
    console_ += job.raw_output();
    ASSERT_TRUE(code.has_value()) << mode << " on BBS " << n << " did not end";
    ASSERT_EQ(exit_code, *code) << mode << " on BBS " << n << "\n" << job.raw_output();
  }

  // A league message of `handle` (`real_name`) on BBS `bbs` for Carol on
  // BBS 3, as stored.
  static std::string message_to_carol(const char* handle, const char* real_name, int bbs, const char* text) {
    return league_test::league_message_from("Carol", "Carol Three", handle, real_name, text, bbs);
  }

  // The coordinator's sysop runs RESET and answers Y.
  void coordinator_resets_the_league() {
    CallerOptions o;
    o.mode = LinkMode::Pty;
    o.args = std::vector<std::string>{"RESET"};
    ScriptedCaller sysop(dir(1), o);
    ASSERT_TRUE(sysop.wait_for_text("Are you sure you want to reset the league (y/N)?")) << sysop.screen_dump();
    sysop.send("Y");
    std::optional<int> code = sysop.wait_exit(kJobTimeoutMs);
    console_ += sysop.raw_output();
    ASSERT_EQ(0, code.value_or(-99)) << sysop.screen_dump();
  }

  // Two BBSs can name their packages for the hub alike (the name holds the
  // node, the second and the hundredth): like a real mailer, this one never
  // lets a received file replace another and renames the later one.
  static std::string free_inbound_name(LeagueBbs& to, const std::string& base) {
    std::string inbound = to.dir->path() + "inbound/";
    std::string name = base;
    size_t dot = base.find('.');
    for (char c = 'A'; plat::file_exists(inbound + name) && c <= 'Z'; ++c) name = base.substr(0, dot - 1) + c + base.substr(dot);
    return inbound + name;
  }

  // What the mailer is about to carry: the file at `path` from BBS `from`.
  virtual void carrying(int /*from*/, const std::string& /*path*/) {}
  // True when the mailer loses the file at `path` from BBS `from` on its way
  // to BBS `to` (it is never delivered).
  virtual bool lost(int /*from*/, int /*to*/, const std::string& /*path*/) { return false; }

  // The mailer: every stored message of every BBS is carried.
  int deliver_mail() {
    int carried = 0;
    for (LeagueBbs& from : bbs_) {
      std::string netmail = from.dir->path() + "netmail/";
      for (const std::string& name : plat::list_directory(netmail, "*.msg")) {
        std::string msg = from.dir->read_file("netmail/" + name);
        plat::remove_file(netmail + name);  // sent
        EXPECT_GE(msg.size(), NETMAIL_HEADER_SIZE + 1);
        if (msg.size() <= NETMAIL_HEADER_SIZE) continue;
        NetmailHeader h;
        decode_netmail_header(reinterpret_cast<const uint8_t*>(msg.data()), &h);
        EXPECT_TRUE(h.attribute & NETMAIL_ATTR_LOCAL);
        std::string text = msg.substr(NETMAIL_HEADER_SIZE);
        size_t intl = text.find("\001INTL ");
        EXPECT_NE(intl, std::string::npos);
        if (intl == std::string::npos) continue;
        std::string dest = text.substr(intl + 6, text.find(' ', intl + 6) - intl - 6);
        LeagueBbs* to = nullptr;
        for (LeagueBbs& b : bbs_)
          if (b.address == dest) to = &b;
        EXPECT_NE(to, nullptr) << dest;
        if (!to || !(h.attribute & NETMAIL_ATTR_FILE_ATTACHED)) continue;
        std::string path = h.subject;
        bool kill = !path.empty() && path[0] == '^';
        if (kill) path.erase(0, 1);
        kill = kill || text.find("\001FLAGS KFS") != std::string::npos;
        EXPECT_EQ(path[0], '/') << "the mailer runs elsewhere: " << path;
        std::string base = path.substr(path.rfind('/') + 1);
        carried_ += package_contents(path);
        if (!first_package_.count(from.number)) first_package_[from.number] = from.dir->read_file(path.substr(from.dir->path().size()));
        carrying(from.number, path);
        if (lost(from.number, to->number, path)) {
          if (kill) plat::remove_file(path);
          continue;
        }
        EXPECT_TRUE(plat::copy_file(path, free_inbound_name(*to, base), false)) << path;
        if (kill) plat::remove_file(path);
        ++carried;
      }
    }
    return carried;
  }

  void add_player(int n, const char* handle, const char* real_name) {
    PlayerRecord r;
    std::snprintf(r.handle, sizeof r.handle, "%s", handle);
    std::snprintf(r.real_name, sizeof r.real_name, "%s", real_name);
    r.home_bbs = static_cast<int16_t>(n);
    r.wealth = 100u * static_cast<uint32_t>(n);
    dir(n).write_file("PLAYER.DAT", player_dat::appended(dir(n).player_dat(), r));
  }

  std::vector<std::string> handles(int n) { return player_dat::live_handles(dir(n).player_dat()); }

  std::vector<LeagueBbs> bbs_;
  std::string console_;  // every job's console text
  std::string carried_;  // every package the mailer carried, unpacked
  std::map<int, std::string> first_package_;  // the first package each BBS sent
};

}  // namespace harness
