// The benchmarks of a large league and a slow line.  Every target is a ratio
// measured side by side in one run (these machines are shared and noisy), and
// each timing is the best of several runs.
//
//   zarlo_bench [--quick]
//   zarlo_bench league [...]     the simulated leagues alone (bench/league_bench.cpp)
//   zarlo_bench <group> [--quick] one group alone (hub, merge, netmail, ...)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/league_bench.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "frame/login.h"
#include "frame/main_menu.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_history.h"
#include "platform/platform.h"
#include "records/listings.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace {

using bench::best_seconds;
using bench::report;

// ---- 1. the player directory ----------------------------------------------

double read_whole_file(const std::string& path) {
  return best_seconds(7, [&] {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> bytes(static_cast<size_t>(plat::file_size(path)));
    size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bench::keep(n);
  });
}

void bench_directory() {
  double at10k[2] = {};
  for (int count : {10000, 20000}) {
    bench::GameDirectory dir;
    bench::write_player_file(dir.path + "PLAYER.DAT", count, 20, 1);
    double floor = read_whole_file(dir.path + "PLAYER.DAT");
    for (int order : {ORDER_BY_WEALTH, ORDER_BY_BBS}) {
      double t = best_seconds(7, [&] { load_player_directory(order); });
      const char* name = order == ORDER_BY_WEALTH ? "wealth" : "BBS";
      char figure[160];
      snprintf(figure, sizeof figure, "%d players, %s order: %.2f ms, reading the file %.2f ms: %.1f x", count,
               name, t * 1e3, floor * 1e3, t / floor);
      report("directory", figure, "at most 10 x reading the file", t <= 10 * floor);
      if (count == 10000) {
        at10k[order] = t;
      } else {
        snprintf(figure, sizeof figure, "%s order: 20,000 players take %.2f x the time of 10,000", name,
                 t / at10k[order]);
        report("directory", figure, "at most 2.3 x", t <= 2.3 * at10k[order]);
      }
    }
  }
  free_player_directory();
}

// ---- 2. the inbound merge -------------------------------------------------

double merge_once(int count, double* floor) {
  bench::quiet_kit();
  bench::GameDirectory dir;
  run_site().bbs_number = 1;
  std::vector<double> merges, floors;
  for (int round = 0; round < 5; ++round) {
    // BBS 1 knows BBS 2's players; the package from BBS 2: half of them
    // known here (some with older news), half new.
    bench::write_player_file(dir.path + "PLAYER.DAT", count, 1, 2);
    bench::write_incoming_players(dir.path + "IN/" + league_file_name("P.DAT"), dir.path + "PLAYER.DAT", count);
    plat::remove_file(dir.path + "IN/" + league_file_name("R.DAT"));
    floors.push_back(bench::seconds([&] {
      bench::read_and_rewrite(dir.path + "IN/" + league_file_name("P.DAT"), dir.path + "PLAYER.DAT");
    }));
    merges.push_back(bench::seconds([&] { merge_inbound(run_job(), 2); }));
  }
  *floor = *std::min_element(floors.begin(), floors.end());
  run_site().bbs_number = 0;
  return *std::min_element(merges.begin(), merges.end());
}

void bench_merge(bool quick) {
  double small_floor = 0, large_floor = 0;
  int small = quick ? 1000 : 5000;
  double t_small = merge_once(small, &small_floor);
  double t_large = merge_once(2 * small, &large_floor);
  char figure[200];
  for (auto [n, t, f] : {std::tuple{small, t_small, small_floor}, std::tuple{2 * small, t_large, large_floor}}) {
    snprintf(figure, sizeof figure, "%d into %d: %.1f ms, the floor %.1f ms: %.1f x", n, n, t * 1e3, f * 1e3, t / f);
    report("merge", figure, "at most 5 x the floor", t <= 5 * f);
  }
  snprintf(figure, sizeof figure, "%d into %d takes %.2f x the time of %d into %d", 2 * small, 2 * small,
           t_large / t_small, small, small);
  report("merge", figure, "at most 2.3 x", t_large <= 2.3 * t_small);
}

// ---- 3. daily maintenance -------------------------------------------------

void bench_maintenance(bool quick) {
  std::vector<int> sizes = quick ? std::vector<int>{5} : std::vector<int>{5, 10, 20};
  double first = 0;
  for (int bbss : sizes) {
    bench::LeagueFixture league(bbss, 500);
    bench::MaintenanceTiming t = league.run_maintenance();
    if (first == 0) first = t.total;
    char figure[200];
    snprintf(figure, sizeof figure,
             "%2d BBSs x 500 players, %d packages waiting: %.2f s, %.0f %% in the archivers (%d runs), %.2f x the "
             "5-BBS run",
             bbss, bbss - 1, t.total, 100 * t.archiver / t.total, t.archiver_runs, t.total / first);
    report("maintenance", figure, "reported", t.exit_code == 0);
  }
}

// ---- 3b. the history of packages taken ------------------------------------

// MAINTAIN on a hub with packages waiting, once with an empty history and
// once with a year of it, turn about, from the same game directory.
void bench_history(bool quick) {
  const int members = quick ? 4 : 9;
  bench::LeagueFixture league(members + 1, 500);
  league.snapshot();
  const std::string history = league.hub_dir() + "QEL_ZR_H.DAT";
  const int year_members = 256, per_day = 2;
  double without = 1e30, with = 1e30;
  bool ran = true;
  // Many rounds, turn about: the difference sought is a few milliseconds in
  // a run of a second, on a machine others share.
  for (int round = 0; round < (quick ? 3 : 15); ++round) {
    for (bool year : {false, true}) {
      league.restore();
      if (year) bench::write_year_of_history(history, year_members, per_day);
      bench::MaintenanceTiming t = league.run_maintenance();
      ran = ran && t.exit_code == 0;
      (year ? with : without) = std::min(year ? with : without, t.total);
    }
  }
  // The check alone: the history read and every waiting package looked up.
  bench::GameDirectory dir;
  bench::write_year_of_history(dir.path + "QEL_ZR_H.DAT", year_members, per_day);
  size_t records = static_cast<size_t>(plat::file_size(dir.path + "QEL_ZR_H.DAT")) / HISTORY_RECORD_SIZE;
  std::vector<PackageMark> waiting;
  for (int i = 0; i < members; ++i) waiting.push_back(PackageMark{static_cast<int16_t>(i + 2), i, 42u, true});
  double check = best_seconds(5, [&] {
    PackageHistory h;
    h.load(run_job(), waiting);
    size_t seen = 0;
    for (const PackageMark& m : waiting) seen += h.seen(m);
    bench::keep(seen + h.size());
  });
  char figure[240];
  snprintf(figure, sizeof figure,
           "hub of %d members, %d packages waiting: MAINTAIN %.3f s with a year of history (%zu packages), %.3f s "
           "without: %.3f x; the check alone %.1f ms",
           members + 1, members, with, records, without, with / without, check * 1e3);
  report("history", figure, "at most 1.05 x", ran && with <= 1.05 * without);
}

// ---- 3c. a package of far too many members --------------------------------

void bench_many_members() {
  bench::quiet_kit();
  bench::GameDirectory dir;
  std::string inbound = dir.path + "inbound/";
  plat::make_directory(inbound);
  snprintf(run_site().config.inbound_dir, sizeof run_site().config.inbound_dir, "%s", inbound.c_str());
  snprintf(run_site().config.league, sizeof run_site().config.league, "ZL");
  // 65,000 empty members, as a hostile peer would pack them.
  std::string zip, central;
  auto le16 = [](std::string* s, uint16_t v) { s->push_back(static_cast<char>(v)); s->push_back(static_cast<char>(v >> 8)); };
  auto le32 = [&](std::string* s, uint32_t v) { le16(s, static_cast<uint16_t>(v)); le16(s, static_cast<uint16_t>(v >> 16)); };
  for (int i = 0; i < 65000; ++i) {
    std::string name = "QEL_ZR_M." + std::to_string(i);
    uint32_t offset = static_cast<uint32_t>(zip.size());
    le32(&zip, 0x04034b50); le16(&zip, 10); le16(&zip, 0); le16(&zip, 0); le16(&zip, 0); le16(&zip, 0);
    le32(&zip, 0); le32(&zip, 0); le32(&zip, 0); le16(&zip, static_cast<uint16_t>(name.size())); le16(&zip, 0);
    zip += name;
    le32(&central, 0x02014b50); le16(&central, 0x0314); le16(&central, 10); le16(&central, 0); le16(&central, 0);
    le16(&central, 0); le16(&central, 0); le32(&central, 0); le32(&central, 0); le32(&central, 0);
    le16(&central, static_cast<uint16_t>(name.size())); le16(&central, 0); le16(&central, 0); le16(&central, 0);
    le16(&central, 0); le32(&central, 0100644u << 16); le32(&central, offset);
    central += name;
  }
  uint32_t cd = static_cast<uint32_t>(zip.size());
  zip += central;
  le32(&zip, 0x06054b50); le16(&zip, 0); le16(&zip, 0); le16(&zip, 65000); le16(&zip, 65000);
  le32(&zip, static_cast<uint32_t>(central.size())); le32(&zip, cd); le16(&zip, 0);
  std::string package = inbound + "ZR010101.ZL";
  double t = best_seconds(3, [&] {
    std::FILE* f = std::fopen(package.c_str(), "wb");
    std::fwrite(zip.data(), 1, zip.size(), f);
    std::fclose(f);
    process_inbound(run_job());
    od_test_take_output();
  });
  bool refused = !plat::file_exists(package);
  char figure[200];
  snprintf(figure, sizeof figure, "a package of 65,000 empty members (%.1f MB) refused in %.1f ms", zip.size() / 1e6,
           t * 1e3);
  report("inbound", figure, "within a second, unpacking nothing", refused && t <= 1.0);
}

// ---- 4. bytes on the wire -------------------------------------------------

void bench_wire() {
  bench::GameDirectory dir;
  od_test_begin(true);
  od_control.before_exit = nullptr;
  std::strcpy(od_control.system_name, "Zarlo Test BBS");
  player_loaded = false;
  // No key waits: a key typed ahead would cut the menu's art short, and the
  // wait for the choice ends the run right after the menu.
  try {
    main_menu(od_terminal());
  } catch (const OdExitCalled&) {
  }
  std::string out = od_test_take_output();
  size_t menu_end = out.find("Which: ");
  std::string menu = out.substr(0, menu_end == std::string::npos ? out.size() : menu_end + 7);
  bench::WireCheck check = bench::check_colour_sequences(menu);
  if (const char* dump = getenv("ZR_BENCH_DUMP")) {
    std::FILE* f = std::fopen(dump, "wb");
    std::fwrite(menu.data(), 1, menu.size(), f);
    std::fclose(f);
  }
  char figure[200];
  snprintf(figure, sizeof figure, "main menu: %zu bytes, %.2f s at 2400 bps, %.3f s at 33600 bps", menu.size(),
           menu.size() * 10 / 2400.0, menu.size() * 10 / 33600.0);
  report("wire", figure, "reported", true);
  snprintf(figure, sizeof figure, "main menu: %d colour sequences, %d repeat the attribute in force", check.sequences,
           check.repeated);
  report("wire", figure, "no repeated colour sequence", check.repeated == 0);
  bench::bench_board_wire();
  bench::quiet_kit();
}

// ---- 5. listings ----------------------------------------------------------

void bench_listing() {
  bench::GameDirectory dir;
  bench::write_player_file(dir.path + "PLAYER.DAT", 10000, 20, 1);
  od_test_begin(true);
  od_control.before_exit = nullptr;
  // Fifteen runs each: the first page is a millisecond, and the machine is shared.
  double directory = best_seconds(15, [] { load_player_directory(ORDER_BY_WEALTH); });
  double first_page = best_seconds(15, [] {
    // The listing waits for a key after its first page; with none to give
    // the wait ends the run there.
    try {
      list_players(run_site(), od_terminal(), LIST_ALL);
    } catch (const OdExitCalled&) {
    }
    od_test_take_output();
  });
  bench::quiet_kit();
  char figure[200];
  snprintf(figure, sizeof figure,
           "10,000 players, all: first page %.2f ms, building the directory alone %.2f ms: %.2f x", first_page * 1e3,
           directory * 1e3, first_page / directory);
  report("listing", figure, "first page at most 3 x the directory (no reading of the file per row)",
         first_page <= 3 * directory);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i) quick = quick || std::strcmp(argv[i], "--quick") == 0;
  build_rules = BuildRules::Windows;  // no waiting in pause_ms
  bench::quiet_kit();
  if (argc > 1 && std::strcmp(argv[1], "league") == 0) {
    bench::bench_league(std::vector<std::string>(argv + 2, argv + argc), false);
    return bench::summary();
  }
  // ZR_BENCH_ONLY=merge (or directory, listing, wire, game, clock, prompt, netmail,
  // hub, maintenance, history, inbound, league), or the group's name as the
  // first argument, runs one group.
  const char* only = getenv("ZR_BENCH_ONLY");
  if (argc > 1 && argv[1][0] != '-') only = argv[1];
  auto wanted = [only](const char* group) { return !only || std::strcmp(only, group) == 0; };
  if (wanted("directory")) bench_directory();
  if (wanted("listing")) bench_listing();
  if (wanted("wire")) bench_wire();
  if (wanted("game")) bench::bench_game_line();
  if (wanted("clock")) bench::bench_game_clock();
  if (wanted("prompt")) bench::bench_prompt_line();
  if (wanted("listing")) bench::bench_listing_line(quick);
  if (wanted("netmail")) bench::bench_netmail(quick);
  if (wanted("hub")) bench::bench_hub(quick);
  if (only && std::strcmp(only, "hub-programs") == 0) bench::bench_hub_programs(quick);
  if (wanted("merge")) bench_merge(quick);
  if (wanted("maintenance")) bench_maintenance(quick);
  if (wanted("history")) bench_history(quick);
  if (wanted("inbound")) bench_many_members();
  if (wanted("league")) bench::bench_league({}, quick);
  return bench::summary();
}
