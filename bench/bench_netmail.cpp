// The netmail writer on a hub whose netmail directory holds many messages
// (a mailer that has not sent them yet, or keeps them): daily maintenance of
// the hub of 20 members with the directory empty and with 20,000 files, each
// the best of a few runs.  The hub's PLAYER.DAT stands at its 32,768-record
// limit, as in every figure that reads it.
#include <algorithm>
#include <cstdio>

#include "bench/bench_support.h"
namespace bench {

namespace {

constexpr int kPlayerLimit = 32768;  // accounts are 16-bit numbers

struct HubRun {
  double seconds = 0;
  double archiver = 0;
  size_t written = 0;  // messages the run added to the netmail directory
  bool ok = true;
};

HubRun hub_maintenance(int members, int players, int netmail_files, int runs) {
  HubRun best;
  best.seconds = 1e30;
  for (int i = 0; i < runs; ++i) {
    LeagueFixture league(members, players);
    league.hub_players(kPlayerLimit);
    league.fill_hub_netmail(netmail_files);
    size_t before = league.hub_netmail_count();
    MaintenanceTiming t = league.run_maintenance();
    best.ok = best.ok && t.exit_code == 0;
    if (t.total < best.seconds) {
      best.seconds = t.total;
      best.archiver = t.archiver;
      best.written = league.hub_netmail_count() - before;
    }
  }
  return best;
}

}  // namespace

void bench_netmail(bool quick) {
  const int members = 20, players = 500, runs = quick ? 1 : 3;
  HubRun empty = hub_maintenance(members, players, 0, runs);
  HubRun full = hub_maintenance(members, players, 20000, runs);
  char figure[320];
  snprintf(figure, sizeof figure,
           "hub of %d members x %d players, PLAYER.DAT of %d: %zu messages written; netmail directory "
           "empty %.2f s, holding 20,000 files %.2f s: %.2f x",
           members, players, kPlayerLimit, full.written, empty.seconds, full.seconds, full.seconds / empty.seconds);
  report("netmail", figure, "the full directory at most 1.1 x the empty one",
         empty.ok && full.ok && full.written > 0 && full.seconds <= 1.1 * empty.seconds);
}

}  // namespace bench
