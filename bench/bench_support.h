// Timing, reporting and the data of the benchmarks.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "records/player_record.h"

namespace bench {

template <class F>
double seconds(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` timings: the least disturbed by the machine's noise.
template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    double t = seconds(f);
    if (t < best) best = t;
  }
  return best;
}

void keep(size_t value);  // keeps a result from being optimised away
void report(const char* group, const std::string& figure, const char* target, bool holds);
int summary();  // prints the verdict; 0 when every target holds
void quiet_kit();

// A fresh game directory (with IN, OUT and OUTBOUND) that game_dir points at.
struct GameDirectory {
  GameDirectory();
  ~GameDirectory();
  std::string path;  // ends in "/"
};

// PLAYER.DAT's records, read and written whole.
std::vector<PlayerRecord> read_records(const std::string& path);
void write_records(const std::string& path, const std::vector<PlayerRecord>& records);

// `count` players spread over BBSs first_bbs .. first_bbs + bbs_count - 1,
// with some equal wealth and a few deleted records.
void write_player_file(const std::string& path, int count, int bbs_count, int first_bbs);
// A received package of `count` players from BBS 2: half of them the
// players of `local_players` (a third of those with older news), half new.
void write_incoming_players(const std::string& path, const std::string& local_players, int count);
// The floor of the merge: read the incoming file, read PLAYER.DAT and write it once.
void read_and_rewrite(const std::string& incoming, const std::string& player_file);

struct WireCheck {
  int sequences = 0;
  int repeated = 0;
};
// Counts the SGR sequences of `bytes` and those that set the attribute already in force.
WireCheck check_colour_sequences(const std::string& bytes);
void bench_board_wire();
// A whole game on the clock under QEL_ZR and QEL_ZR32, with and without a
// key in the computer players' animations (bench/bench_game_clock.cpp).
void bench_game_clock();

// One run of an archiver during a job: the tool, the archive it worked on
// (its file name) and how long it took.
struct ArchiverRun {
  std::string tool, archive;
  double seconds = 0;
};

struct MaintenanceTiming {
  double total = 0;
  double archiver = 0;
  int archiver_runs = 0;
  int exit_code = -1;
  std::vector<ArchiverRun> runs;
};
// The program a job runs under: QEL_ZR32 (the Windows rules) or QEL_ZR (the
// DOS rules, whose pause_ms really waits).
enum class Program { Windows, Dos };

// A league of `bbss` BBSs with `players` each, as a wagon wheel around BBS 1:
// the packages of the others wait in BBS 1's inbound directory.  With
// `bundled` the league forwards in bundles (BundleForwards TRUE).
class LeagueFixture {
 public:
  LeagueFixture(int bbss, int players, bool bundled = false);
  ~LeagueFixture();
  // The hub's daily maintenance (`mode` MAINTAIN), or another sysop mode of
  // it, with every archiver run timed (bench/archiver_clock.cpp), under
  // QEL_ZR32 or QEL_ZR.
  MaintenanceTiming run_maintenance(const char* mode = "MAINTAIN", Program program = Program::Windows);
  std::string hub_dir() const { return root_ + "bbs1/"; }
  // The hub's game directory as snapshot() kept it.
  std::string snapshot_dir() const { return root_ + "snapshot/"; }
  std::string bbs_dir(int number) const { return root_ + "bbs" + std::to_string(number) + "/"; }
  // Keeps the hub's game directory as it is, and puts it back so.
  void snapshot();
  void restore();
  // `count` messages left in the hub's netmail directory (numbered 2 up).
  void fill_hub_netmail(int count);
  // The hub's PLAYER.DAT with `count` players of its own.
  void hub_players(int count);
  // The messages in the hub's netmail directory.
  size_t hub_netmail_count() const;

 private:
  std::string root_;
  int bbss_;
  int restores_ = 0;
};

// A year of the history of packages taken (QEL_ZR_H.DAT) at a hub of
// `members` BBSs, each sending `per_day` packages a day, up to yesterday.
void write_year_of_history(const std::string& path, int members, int per_day);

}  // namespace bench

namespace bench {

// The slow line (bench_line.cpp): a whole scripted board game, one prompt
// after another at the same place, a whole listing of every page.
void bench_game_line();
void bench_prompt_line();
void bench_listing_line(bool quick);

// The netmail writer with the netmail directory empty and full
// (bench_netmail.cpp).
void bench_netmail(bool quick);

// MAINTAIN and INBOUND on a hub against the floor of their archiver runs
// (bench_hub.cpp), after a hub's night under QEL_ZR beside QEL_ZR32's.
void bench_hub(bool quick);
// That night under both programs alone (group hub-programs).
void bench_hub_programs(bool quick);

}  // namespace bench
