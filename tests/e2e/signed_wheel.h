// A signed wagon wheel of four BBSs (tests/e2e/league_fixture.h), one player
// on each, and its nights: every player has news (a new wealth) and writes
// to the players of the other BBSs; the mailer may lose one of the
// coordinator's packages on the way.  What every night must leave: each
// player's news on every BBS, each message in its mailbox once, nothing
// refused and one INTERBBS.CFG everywhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gamesdk/league_keys.h"
#include "league/league_test_support.h"
#include "messages/mailbox.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/league_fixture.h"
#include "tests/harness/harness.h"

namespace harness {

class SignedWheel : public MailedLeague {
 protected:
  static constexpr int kBbss = 4;

  void SetUp() override {
    make_league(true, {}, true, kBbss);
    for (int n = 1; n <= kBbss; ++n) add_player(n, player(n).c_str(), ("Player of " + std::to_string(n)).c_str());
  }

  static std::string player(int n) { return "Player" + std::to_string(n); }
  static std::string message_text(int night, int from, int to) {
    return "Night " + std::to_string(night) + " from BBS " + std::to_string(from) + " to BBS " + std::to_string(to) + ".";
  }

  // The mailer loses the coordinator's own package (the one with its
  // INTERBBS.CFG) to BBS `lose_to_` once.
  bool lost(int from, int to, const std::string& path) override {
    if (from != 1 || to != lose_to_ || package_contents(path).find("INTERBBS.CFG\n") == std::string::npos) return false;
    lose_to_ = 0;
    lost_.insert({night_, to});
    return true;
  }
  // The coordinator's package to BBS `to` of this night was lost.
  bool lost_to(int night, int to) const { return lost_.count({night, to}) != 0; }

  // Whether the player of BBS `from` writes to the player of BBS `to`
  // tonight (both take part).
  virtual bool writes_to(int /*from*/, int /*to*/) { return true; }

  // Every BBS of `sending_` has news and writes its messages; the members
  // among them run their maintenance, the hub its own, the members of
  // `taking_` take what the hub sent.  `hub_exit` is the hub's exit code.
  void night(int hub_exit = 0) {
    ++night_;
    for (int n : sending_) {
      std::vector<PlayerRecord> records = player_dat::records_of(dir(n).player_dat());
      for (PlayerRecord& r : records)
        if (r.home_bbs == n) r.wealth = wealth(night_, n);
      dir(n).write_file("PLAYER.DAT", player_dat::file_bytes(records));
      for (int m = 1; m <= kBbss; ++m) {
        if (m == n || !taking_part(m) || !writes_to(n, m)) continue;
        dir(n).write_file("OUT/QEL_ZR_M." + std::to_string(m), message(n, m));
        written_.insert({night_, n, m});
      }
    }
    for (int n : sending_)
      if (n != 1) run(n, "MAINTAIN");
    deliver_mail();
    run(1, "MAINTAIN", hub_exit);
    deliver_mail();
    for (int n : taking_) run(n, "INBOUND");
    for (int n = 1; n <= kBbss; ++n)
      for (int m : sending_) {
        if (m == n || !taking_part(n) || (lost_to(night_, n) && m == 1)) continue;
        EXPECT_EQ(wealth_of(n, m), wealth(night_, m)) << "night " << night_ << ": BBS " << n << " lacks BBS " << m << "'s news";
      }
  }
  bool taking_part(int n) const { return n == 1 || taking_.count(n); }

  static uint32_t wealth(int night, int n) { return static_cast<uint32_t>(1000 * night + n); }
  uint32_t wealth_of(int on, int home) {
    for (const PlayerRecord& r : player_dat::records_of(dir(on).player_dat()))
      if (r.home_bbs == home) return r.wealth;
    return 0;
  }

  std::string message(int from, int to) {
    return league_test::league_message_from(player(to), "Player of " + std::to_string(to), player(from),
                                            "Player of " + std::to_string(from), message_text(night_, from, to) + "\r\n",
                                            from);
  }

  // Every message written in its mailbox once (but the hub's to a BBS
  // whose package was lost, that night), nothing refused anywhere, and
  // every BBS with the coordinator's file.
  void expect_every_night_whole() {
    for (const auto& [night, from, to] : written_) {
      size_t expected = (from == 1 && lost_to(night, to)) ? 0 : 1;
      EXPECT_EQ(league_test::count_of(dir(to).read_file("0.MSG"), message_text(night, from, to)), expected)
          << message_text(night, from, to) << " in BBS " << to << "'s mailbox";
    }
    for (int n = 1; n <= kBbss; ++n) {
      EXPECT_FALSE(dir(n).exists("REFUSED")) << "BBS " << n << " refused a package";
      EXPECT_EQ(dir(n).read_file("INTERBBS.CFG"), dir(1).read_file("INTERBBS.CFG")) << "BBS " << n;
    }
  }

  // The coordinator's sysop edits INTERBBS.CFG: `line` after the LinkKey
  // line of BBS `n`'s key `key`, or that line replaced by `line`.
  void coordinator_edits(const std::string& key, const std::string& line, bool replace) {
    std::string cfg = dir(1).read_file("INTERBBS.CFG");
    std::string old = "LinkKey " + key + "\r\n";
    size_t at = cfg.find(old);
    ASSERT_NE(at, std::string::npos) << cfg;
    cfg.replace(at, old.size(), (replace ? "" : old) + line + "\r\n");
    dir(1).write_file("INTERBBS.CFG", cfg);
  }

  std::string public_key_of_file(int n, const std::string& name) {
    SecretKey secret;
    PublicKey pub{};
    EXPECT_EQ(read_key_file(dir(n).path() + name, &secret, &pub), KeyRead::Ok) << name;
    return hex_text(pub.data(), pub.size());
  }

  int night_ = 0;
  int lose_to_ = 0;
  std::set<int> sending_ = {1, 2, 3, 4};  // whose maintenance runs
  std::set<int> taking_ = {2, 3, 4};      // the members whose INBOUND runs after the hub's
  std::set<std::pair<int, int>> lost_;    // the night and the BBS of each package lost
  std::set<std::tuple<int, int, int>> written_;  // each message's night, sender's and recipient's BBS
};

}  // namespace harness
