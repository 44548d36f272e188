// The netmail writer on a hub whose netmail directory holds many messages
// (a mailer that has not sent them yet, or keeps them): daily maintenance of
// the hub of 20 members with the directory empty and with 20,000 files, each
// the best of a few runs.  The hub's PLAYER.DAT stands at its 32,768-record
// limit, as in every figure that reads it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "gamesdk/netmail/netmail.h"
#include "platform/platform.h"
namespace bench {

namespace {

constexpr int kPlayerLimit = 32768;  // accounts are 16-bit numbers

struct HubRun {
  double seconds = 0;
  double archiver = 0;
  size_t written = 0;  // messages the run added to the netmail directory
  bool ok = true;
};

HubRun hub_maintenance(int members, int players, int netmail_files) {
  LeagueFixture league(members, players);
  league.hub_players(kPlayerLimit);
  league.fill_hub_netmail(netmail_files);
  size_t before = league.hub_netmail_count();
  MaintenanceTiming t = league.run_maintenance();
  HubRun run;
  run.seconds = t.total;
  run.archiver = t.archiver;
  run.ok = t.exit_code == 0;
  run.written = league.hub_netmail_count() - before;
  return run;
}

void keep_best(HubRun* best, const HubRun& run) {
  best->ok = best->ok && run.ok;
  if (run.seconds >= best->seconds) return;
  bool ok = best->ok;
  *best = run;
  best->ok = ok;
}

}  // namespace

void bench_netmail(bool quick) {
  const int members = 20, players = 500, runs = quick ? 1 : 5;
  // The runs take turns, so that the machine's other work weighs on both alike.
  HubRun empty, full;
  empty.seconds = full.seconds = 1e30;
  for (int i = 0; i < runs; ++i) {
    keep_best(&empty, hub_maintenance(members, players, 0));
    keep_best(&full, hub_maintenance(members, players, 20000));
  }
  char figure[320];
  snprintf(figure, sizeof figure,
           "hub of %d members x %d players, PLAYER.DAT of %d: %zu messages written; netmail directory "
           "empty %.2f s, holding 20,000 files %.2f s: %.2f x",
           members, players, kPlayerLimit, full.written, empty.seconds, full.seconds, full.seconds / empty.seconds);
  report("netmail", figure, "the full directory at most 1.1 x the empty one",
         empty.ok && full.ok && full.written > 0 && full.seconds <= 1.1 * empty.seconds);

  // What searching the full directory for every message, as the writer did
  // before, costs: one search, times the messages of the run.
  GameDirectory dir;
  std::string netmail = dir.path + "netmail/";
  plat::make_directory(netmail);
  std::string message(202, '\0');
  for (int n = 1; n <= 20000; ++n) {
    std::FILE* f = std::fopen((netmail + std::to_string(n) + ".msg").c_str(), "wb");
    if (!f) break;
    std::fwrite(message.data(), 1, message.size(), f);
    std::fclose(f);
  }
  long next = 0;
  double search = best_seconds(3, [&] {
    NetmailNumbers unknown;  // a run that has not looked yet
    next = netmail_next_number(unknown, netmail.c_str());
  });
  snprintf(figure, sizeof figure,
           "one search of a netmail directory of 20,000 files: %.1f ms (next number %ld); once for each of the "
           "%zu messages it would take %.1f s",
           search * 1e3, next, full.written, search * static_cast<double>(full.written));
  report("netmail", figure, "reported", next == 20001);
}

}  // namespace bench
