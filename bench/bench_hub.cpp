// MAINTAIN on the hub of a wagon wheel of 20 BBSs -- the hub and 19
// members, each member's package waiting in the hub's inbound directory --
// with 500 and with 10,000 players a BBS, and the netmail directory empty
// and holding 20,000 files, against the full floor of the same job: its
// archiver runs (the unzip of each package, the zips of the hub's own
// package and of the forwards), timed inside the job, and what the job
// cannot avoid besides (bench/job_floor.h: reading the unpacked members, the
// merge into PLAYER.DAT, a netmail and a copy for each package sent, one
// forced write), done by the benchmark on the same files after each job.
// The ratio to the archiver runs alone is printed beside it.  And INBOUND
// alone (unpacking, the merge and forwarding) against the benchmark's own
// unzip of each package and zip of the same members.
//
// The hub's PLAYER.DAT stands at its 32,768-record limit in every figure.
// With 500 players a BBS it holds every member's players, which their
// packages update, and is filled up with players of the members that their
// packages do not carry.  With 10,000 players a BBS the league does not fit:
// the file holds the hub's own players and the first of each member's,
// which their packages update, and the rest are not added.
//
// Each case runs twice: with a copy and a netmail of each package for each
// other member (342 a run), and with the league's forwards bundled
// (BundleForwards TRUE: one bundle and one netmail for each member, 19).
// These figures are QEL_ZR32's; first, a hub's night under QEL_ZR (the DOS
// rules) beside QEL_ZR32's, on wheels of 12 and 40.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/job_floor.h"
#include "platform/platform.h"
#include "records/player_record.h"

namespace bench {

namespace {

constexpr int kPlayerLimit = 32768;  // accounts are 16-bit numbers
// The hub and its members: 20, or ZR_HUB_BBSS (2 to 255) for a look at a
// larger hub, with 500 players a BBS only.
int hub_bbss() {
  const char* wanted = std::getenv("ZR_HUB_BBSS");
  int n = wanted ? std::atoi(wanted) : 20;
  return n >= 2 && n <= 255 ? n : 20;
}
const int kBbss = hub_bbss();
constexpr const char* kOwnPackage = "TEMPFILE.ZIP";  // the hub packs its own package under this name

// What each waiting package does to the hub's full file.
struct HubFile {
  int updated = 0;    // of each package's players
  int not_added = 0;
};

// The hub's PLAYER.DAT at the limit, as the top of the file tells.
HubFile fill_hub_player_file(const LeagueFixture& league, int players) {
  std::vector<PlayerRecord> records = read_records(league.hub_dir() + "PLAYER.DAT");
  const int members = kBbss - 1;
  HubFile file;
  file.updated = std::min(players, (kPlayerLimit - static_cast<int>(records.size())) / members);
  file.not_added = players - file.updated;
  for (int k = 2; k <= kBbss; ++k) {
    std::vector<PlayerRecord> theirs = read_records(league.bbs_dir(k) + "PLAYER.DAT");
    theirs.resize(std::min<size_t>(theirs.size(), static_cast<size_t>(file.updated)));
    records.insert(records.end(), theirs.begin(), theirs.end());
  }
  for (int n = 0; records.size() < static_cast<size_t>(kPlayerLimit); ++n) {
    PlayerRecord r;
    std::snprintf(r.handle, sizeof r.handle, "Idle %d", n);
    std::snprintf(r.real_name, sizeof r.real_name, "Idle Player %d", n);
    r.home_bbs = static_cast<int16_t>(2 + n % members);
    r.last_day = 3;
    r.wealth = static_cast<uint32_t>(n * 7);
    records.push_back(r);
  }
  for (size_t n = 0; n < records.size(); ++n) records[n].account = static_cast<int16_t>(n);
  write_records(league.hub_dir() + "PLAYER.DAT", records);
  return file;
}

// One job on the hub and the floor of its archiver runs: every unzip, the
// zip of the hub's own package and the zips that stamp forwarded packages
// (counted apart too), as the league simulator counts them.
struct HubRun {
  double seconds = 1e30;
  double floor = 0;
  double forwarding_zips = 0;
  int unzips = 0, own_zips = 0, other_zips = 0;
  size_t netmail_written = 0;
  size_t netmail_bytes = 0;  // of one message written
  JobFloor rest;             // the full floor besides the archiver runs
  bool ok = true;
  double full_floor() const { return floor + rest.total(); }
};

size_t netmail_directory_bytes(const std::string& dir) {
  size_t bytes = 0;
  for (const std::string& name : plat::list_directory(dir, "*.msg", true))
    bytes += static_cast<size_t>(std::max<int64_t>(0, plat::file_size(dir + name)));
  return bytes;
}

// The rest of the full floor of the job just run on the hub: the snapshot
// holds the packages it took and its PLAYER.DAT as they were.
JobFloor rest_of_floor(const LeagueFixture& league, const HubRun& run) {
  JobWork work;
  const std::string taken = league.snapshot_dir() + "inbound/";
  for (const std::string& name : plat::list_directory(taken, "*", true)) work.packages.push_back(taken + name);
  work.player_file = league.snapshot_dir() + "PLAYER.DAT";
  work.netmails = static_cast<int>(run.netmail_written);
  work.netmail_bytes = run.netmail_bytes;
  return measure_job_floor(work, league.hub_dir());
}

HubRun run_on_hub(LeagueFixture& league, const char* mode, int netmail_files) {
  league.restore();
  if (netmail_files > 0) league.fill_hub_netmail(netmail_files);
  // What the fixture just wrote is on the disk before the job starts, as a
  // hub's directories are by its night: the job's forced writes would
  // otherwise also write out the 20,000 messages made a moment ago.
  sync();
  const std::string netmail = league.hub_dir() + "netmail/";
  size_t before = league.hub_netmail_count(), bytes_before = netmail_directory_bytes(netmail);
  MaintenanceTiming t = league.run_maintenance(mode);
  HubRun run;
  run.seconds = t.total;
  run.ok = t.exit_code == 0;
  run.netmail_written = league.hub_netmail_count() - before;
  if (run.netmail_written > 0)
    run.netmail_bytes = (netmail_directory_bytes(netmail) - bytes_before) / run.netmail_written;
  for (const ArchiverRun& a : t.runs) {
    if (a.tool == "unzip") {
      run.floor += a.seconds;
      ++run.unzips;
    } else if (a.archive == kOwnPackage) {
      run.floor += a.seconds;
      ++run.own_zips;
    } else {
      run.floor += a.seconds;
      run.forwarding_zips += a.seconds;
      ++run.other_zips;
    }
  }
  run.rest = rest_of_floor(league, run);
  return run;
}

// The best of `runs` jobs, by their time, with the archiver floor of that
// same job and the lowest of the rest of the floor over all of them: the
// best of a run with the netmail directory empty and one with 20,000 files,
// turn about.
void best_on_hub(LeagueFixture& league, int runs, HubRun* empty, HubRun* full) {
  bool ok = true;
  JobFloor rest[2];
  for (int i = 0; i < runs; ++i) {
    for (HubRun* best : {empty, full}) {
      HubRun run = run_on_hub(league, "MAINTAIN", best == full ? 20000 : 0);
      ok = ok && run.ok;
      JobFloor& lowest_rest = rest[best == full];
      lowest_rest = i == 0 ? run.rest : lowest(lowest_rest, run.rest);
      if (run.seconds < best->seconds) *best = run;
    }
  }
  empty->rest = rest[0];
  full->rest = rest[1];
  empty->ok = full->ok = ok;
}

// The floor of INBOUND: every waiting package unzipped and its members
// zipped again, by the archivers themselves.
double unzip_and_zip_each(const LeagueFixture& league) {
  std::string inbound = league.hub_dir() + "inbound/";
  std::vector<std::string> packages = plat::list_directory(inbound, "*", true);
  std::string work = plat::make_temp_directory(league.hub_dir(), ".floor-");
  double t = seconds([&] {
    for (const std::string& name : packages) {
      std::string into = work + name + "/";
      plat::make_directory(into);
      plat::spawn_wait({"unzip", "-o", "-j", "-qq", inbound + name, "-d", into}, true);
      std::vector<std::string> zip = {"zip", "-q", "-9", "-j", work + name + ".zip"};
      for (const std::string& member : plat::list_directory(into, "*", true)) zip.push_back(into + member);
      plat::spawn_wait(zip, true);
    }
  });
  plat::remove_tree(work);
  return t;
}

std::string case_text(int players, const HubFile& file) {
  char text[200];
  if (file.not_added == 0)
    std::snprintf(text, sizeof text, "%d BBSs x %d players, PLAYER.DAT full at %d (each package's %d players updated)",
                  kBbss, players, kPlayerLimit, players);
  else
    std::snprintf(text, sizeof text,
                  "%d BBSs x %d players, PLAYER.DAT full at %d (of each package's players %d updated, %d not added)",
                  kBbss, players, kPlayerLimit, file.updated, file.not_added);
  return text;
}

void bench_hub_of(int players, int runs, bool bundled) {
  LeagueFixture league(kBbss, players, bundled);
  HubFile file = fill_hub_player_file(league, players);
  league.snapshot();
  const std::string what = case_text(players, file) + (bundled ? ", forwards bundled" : "");
  const char* forwarding = bundled ? "zips stamping and bundling forwarded packages" : "zips stamping forwarded packages";
  char figure[900];

  HubRun empty, full;
  best_on_hub(league, runs, &empty, &full);
  for (const HubRun* r : {&empty, &full}) {
    const JobFloor& rest = r->rest;
    std::snprintf(figure, sizeof figure,
                  "%s, %d packages waiting, netmail directory %s: MAINTAIN %.2f s, its full floor %.3f s: %.2f x "
                  "(its archiver runs %.3f s: %d unzips, %d zips of its own package, %d %s %.3f s; reading the "
                  "members %.3f s, the merge %.3f s, %zu netmails of %zu bytes and their copies %.3f s, one forced "
                  "write %.3f s); against the archiver runs alone %.2f x",
                  what.c_str(), kBbss - 1, r == &empty ? "empty" : "holding 20,000 files", r->seconds,
                  r->full_floor(), r->seconds / r->full_floor(), r->floor, r->unzips, r->own_zips, r->other_zips,
                  forwarding, r->forwarding_zips, rest.unpacking, rest.merge, r->netmail_written, r->netmail_bytes,
                  rest.files, rest.forced_write, r->seconds / r->floor);
    report("hub", figure, "at most 1.5 x the full floor",
           r->ok && r->floor > 0 && r->seconds <= 1.5 * r->full_floor());
  }
  std::snprintf(figure, sizeof figure,
                "%s: MAINTAIN with the netmail directory holding 20,000 files %.2f s, empty %.2f s: %.2f x",
                what.c_str(), full.seconds, empty.seconds, full.seconds / empty.seconds);
  report("hub", figure, "the full directory at most 1.1 x the empty one",
         empty.ok && full.ok && full.seconds <= 1.1 * empty.seconds);

  // INBOUND alone, turn about with the floor it is held to.
  double floor = 1e30;
  HubRun inbound;
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    league.restore();
    floor = std::min(floor, unzip_and_zip_each(league));
    HubRun run = run_on_hub(league, "INBOUND", 0);
    ok = ok && run.ok;
    if (run.seconds < inbound.seconds) inbound = run;
  }
  std::snprintf(figure, sizeof figure,
                "%s: INBOUND of %d packages (unpacking, the merge, forwarding in %zu netmails) %.2f s, unzip and zip of "
                "the same members %.2f s: %.2f x (its full floor %.3f s: %.2f x)",
                what.c_str(), kBbss - 1, inbound.netmail_written, inbound.seconds, floor, inbound.seconds / floor,
                inbound.full_floor(), inbound.seconds / inbound.full_floor());
  report("hub", figure, "at most 1.5 x unzip and zip of the same members",
         ok && inbound.seconds <= 1.5 * floor);
}

// A hub's night under both programs: MAINTAIN on the hub of a wheel of
// `bbss` with every member's package waiting, run by QEL_ZR (the DOS rules,
// the program the guide's cron lines name) and by QEL_ZR32, turn about.
// QEL_ZR waits where a person is meant to read (the title's second at the
// start); its copies must cost it no wait, so what it takes beyond QEL_ZR32
// does not grow with the wheel.  Its extra time, for the next size's check.
double bench_hub_night_of(int bbss, int runs, double smaller_extra, int smaller_bbss) {
  LeagueFixture league(bbss, 50);
  league.snapshot();
  double dos = 1e30, windows = 1e30;
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    for (Program program : {Program::Dos, Program::Windows}) {
      league.restore();
      MaintenanceTiming t = league.run_maintenance("MAINTAIN", program);
      ok = ok && t.exit_code == 0;
      double& best = program == Program::Dos ? dos : windows;
      best = std::min(best, t.total);
    }
  }
  const double extra = dos - windows;
  char figure[400];
  std::snprintf(figure, sizeof figure,
                "a hub's night, wheel of %d x 50 players, %d packages waiting: MAINTAIN under QEL_ZR %.2f s, under "
                "QEL_ZR32 %.2f s: %.2f s more",
                bbss, bbss - 1, dos, windows, extra);
  report("hub", figure, "at most 1.5 s more (the title's second)", ok && extra <= 1.5);
  if (smaller_bbss > 0) {
    std::snprintf(figure, sizeof figure, "QEL_ZR's extra time on a hub of %d: %.2f s, of %d: %.2f s", smaller_bbss,
                  smaller_extra, bbss, extra);
    report("hub", figure, "grows by at most 0.3 s", ok && extra <= smaller_extra + 0.3);
  }
  return extra;
}

}  // namespace

void bench_hub_programs(bool quick) {
  const int runs = quick ? 1 : 3;
  double at12 = bench_hub_night_of(12, runs, 0, 0);
  bench_hub_night_of(quick ? 20 : 40, runs, at12, 12);
}

void bench_hub(bool quick) {
  bench_hub_programs(quick);
  const int runs = quick ? 1 : 3;
  for (bool bundled : {false, true}) {
    bench_hub_of(500, runs, bundled);
    if (kBbss == 20) bench_hub_of(10000, runs, bundled);
  }
}

}  // namespace bench
