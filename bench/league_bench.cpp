// The league at size: simulated leagues of N BBSs (a wagon wheel and a
// LinkHost tree), each figure with its target.
//
//   zarlo_bench league [N ...] [--players P,P] [--shape wheel|tree] [--jobs J]
//                      [--seed S] [--days D] [--keep] [--verbose] [--per-bbs]
//                      [--program QEL_ZR32] [--maintain-only] [--bundle]
//   zarlo_bench league full        255 BBSs of 129 players: past PLAYER.DAT's limit
//   zarlo_bench league mailer      16 BBSs with late, doubled and lost copies
//
// Without N it runs 3 and 16 BBSs; 64 and 255 are for the asking.
#include "bench/league_bench.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/league_sim.h"

namespace bench {

namespace {

using league_sim::Shape;

struct CaseFigures {
  int bbss = 0, players = 0;
  Shape shape = Shape::Wheel;
  int depth = 1;
  bool hubs_run_inbound = true;
  bool bundled = false;
  int mailer_days = 0;  // what a late or lost copy may add
  int days_to_agree = -1;
  int busiest_hub = 1;
  int hub_copies = 0, hub_netmails = 0;
  double hub_mb = 0;            // written by the busiest hub on its busiest day
  double hub_seconds = 0, hub_archiver_seconds = 0;
  double hub_floor_seconds = 0;  // the rest of its full floor (bench/job_floor.h)
  int hub_jobs = 0;
  int hub_archiver_runs = 0;
  double member_seconds = 0;    // the mean member's day
  double moved_mb = 0;          // carried by the mailer on the busiest day
  double wall_seconds = 0;      // the whole simulated run
  int failed_jobs = 0;
  int joins_refused = 0;
  int merge_refusals = 0, torn_files = 0;
  size_t problems = 0, other_problems = 0;
  std::string first_problem;
};

const char* shape_name(Shape s) { return s == Shape::Wheel ? "wheel" : "tree"; }

bool per_bbs = false;  // a line for every BBS and day

void print_bbs_lines(const league_sim::DayReport& d) {
  for (size_t i = 0; i < d.bbs.size(); ++i) {
    const league_sim::BbsDay& b = d.bbs[i];
    std::printf("             day %d BBS %3zu: %d copies, %d netmails, %.2f MB out, %d copies in; %d jobs %.2f s, "
                "%d archiver runs %.2f s\n",
                d.day, i + 1, b.packages, b.netmails, b.bytes_out / 1e6, b.packages_in, b.jobs, b.job_seconds,
                b.archiver_runs, b.archiver_seconds);
  }
}

void print_day(const league_sim::DayReport& d, const std::vector<int>& hubs) {
  int busiest = hubs.empty() ? 1 : hubs.front();
  for (int h : hubs)
    if (d.bbs[h - 1].packages > d.bbs[busiest - 1].packages) busiest = h;
  const league_sim::BbsDay& hub = d.bbs[busiest - 1];
  double member_packages = 0, member_seconds = 0;
  int members = 0;
  for (size_t i = 0; i < d.bbs.size(); ++i) {
    bool is_hub = false;
    for (int h : hubs) is_hub |= h == static_cast<int>(i) + 1;
    if (is_hub) continue;
    member_packages += d.bbs[i].packages;
    member_seconds += d.bbs[i].job_seconds;
    ++members;
  }
  if (members) member_packages /= members, member_seconds /= members;
  std::printf(
      "             day %d: hub %d wrote %d copies, %d netmails, %.1f MB; jobs %.2f s, archivers %.2f s (%d runs); "
      "a member %.1f copies, %.2f s; %d carried (%d lost, %d twice, %d held), %.1f MB moved; %s\n",
      d.day, busiest, hub.packages, hub.netmails, hub.bytes_out / 1e6, hub.job_seconds, hub.archiver_seconds,
      hub.archiver_runs, member_packages, member_seconds, d.carried, d.lost, d.duplicated, d.held,
      d.bytes_moved / 1e6, d.agreed ? "all agree" : (std::to_string(d.disagreeing_bbss) + " BBSs differ").c_str());
  std::fflush(stdout);
}

CaseFigures run_case(int bbss, int players, Shape shape, const league_sim::Options& base) {
  league_sim::Options o = base;
  o.bbs_count = bbss;
  o.players = players;
  o.shape = shape;
  o.time_archivers = true;
  // Past PLAYER.DAT's limit the BBSs can never agree: one day after the last
  // change shows what the full file does.
  if (bbss * players > 32768) o.give_up_after = 1;
  if (o.jobs <= 0) o.jobs = league_sim::available_cpus();
  std::printf("%-12s %s of %d BBSs x %d players (%d days of play, %d jobs at once%s)\n", "league", shape_name(shape),
              bbss, players, o.play_days, o.jobs, o.bundle ? ", forwards bundled" : "");
  std::fflush(stdout);
  CaseFigures f;
  f.bbss = bbss;
  f.players = players;
  f.shape = shape;
  f.hubs_run_inbound = o.hubs_run_inbound;
  f.bundled = o.bundle;
  // A late copy comes up to max_delay days later; a lost one is made good by
  // the next day's package.
  f.mailer_days = (o.delay > 0 ? o.max_delay : 0) + (o.loss > 0 ? 1 : 0);
  double start = 0;
  league_sim::Result r;
  {
    league_sim::League league(o);
    std::vector<int> hubs;
    start = seconds([&] {
      r = league.run([&](const league_sim::DayReport& d) {
        if (hubs.empty()) {
          for (int n = 1; n <= bbss; ++n)
            for (int m = 2; m <= bbss; ++m)
              if (league.parent(m) == n) {
                hubs.push_back(n);
                break;
              }
        }
        print_day(d, hubs);
        if (per_bbs) print_bbs_lines(d);
      });
    });
  }
  f.wall_seconds = start;
  f.depth = r.depth;
  f.days_to_agree = r.days_to_agree();
  f.joins_refused = r.joins_refused;
  f.problems = r.problems.size();
  f.merge_refusals = r.merge_refusals_logged;
  f.torn_files = r.torn_files;
  for (const std::string& p : r.problems)
    if (p.find("players missing") == std::string::npos) ++f.other_problems;
  if (!r.problems.empty()) f.first_problem = r.problems.front();
  // Every figure from one day, the one that moved the most (all players
  // have joined), so that the costs compared belong to the same bytes; the
  // busiest hub is the one whose jobs took longest that day.
  const league_sim::DayReport* busiest = nullptr;
  for (const league_sim::DayReport& d : r.days) {
    for (const league_sim::BbsDay& b : d.bbs) f.failed_jobs += b.failed_jobs;
    if (!busiest || d.bytes_moved > busiest->bytes_moved) busiest = &d;
  }
  if (!busiest) return f;
  const league_sim::DayReport& d = *busiest;
  f.moved_mb = d.bytes_moved / 1e6;
  double members = 0;
  int count = 0;
  for (size_t i = 0; i < d.bbs.size(); ++i) {
    bool hub = false;
    for (int h : r.hubs) hub |= h == static_cast<int>(i) + 1;
    if (!hub) members += d.bbs[i].job_seconds, ++count;
  }
  if (count) f.member_seconds = members / count;
  for (int h : r.hubs) {
    const league_sim::BbsDay& b = d.bbs[h - 1];
    if (b.job_seconds <= f.hub_seconds) continue;
    f.busiest_hub = h;
    f.hub_seconds = b.job_seconds;
    f.hub_archiver_seconds = b.archiver_seconds;
    f.hub_floor_seconds = b.floor_seconds;
    f.hub_jobs = b.jobs;
    f.hub_archiver_runs = b.archiver_runs;
    f.hub_copies = b.packages;
    f.hub_netmails = b.netmails;
    f.hub_mb = b.bytes_out / 1e6;
  }
  return f;
}

void report_case(const CaseFigures& f) {
  char figure[400];
  const char* shape = shape_name(f.shape);
  int full = f.bbss * f.players > 32768;
  if (full) {
    std::snprintf(figure, sizeof figure,
                  "%s of %d x %d: %d players for files of 32,768: %d joins refused, %d incoming players refused "
                  "(logged), %d files torn, %zu other differences; %s (%s)",
                  shape, f.bbss, f.players, f.bbss * f.players, f.joins_refused, f.merge_refusals, f.torn_files,
                  f.other_problems, f.days_to_agree < 0 ? "the BBSs never agree" : "the BBSs agree",
                  f.first_problem.c_str());
    report("league", figure, "past the limit: every refusal logged, nothing torn, nobody twice or wrong",
           f.failed_jobs == 0 && f.torn_files == 0 && f.other_problems == 0 && f.merge_refusals > 0);
  } else {
    int target = (f.shape == Shape::Wheel ? 2 : f.depth + 1) + f.mailer_days;
    std::snprintf(figure, sizeof figure, "%s of %d x %d (depth %d%s%s): every BBS agrees %d day%s after the last change",
                  shape, f.bbss, f.players, f.depth, f.hubs_run_inbound ? "" : ", hubs take packages in MAINTAIN only",
                  f.bundled ? ", bundled" : "",
                  f.days_to_agree, f.days_to_agree == 1 ? "" : "s");
    char target_text[80];
    std::snprintf(target_text, sizeof target_text, "within %d days", target);
    report("league", figure, target_text, f.days_to_agree >= 0 && f.days_to_agree <= target);
    std::snprintf(figure, sizeof figure, "%s of %d x %d: PLAYER.DAT and mailboxes as the script says: %zu differences%s%s",
                  shape, f.bbss, f.players, f.problems, f.problems ? ": " : "", f.first_problem.c_str());
    report("league", figure, "none", f.problems == 0 && f.failed_jobs == 0);
  }
  const double full_floor = f.hub_archiver_seconds + f.hub_floor_seconds;
  double ratio = full_floor > 0 ? f.hub_seconds / full_floor : 0;
  std::snprintf(figure, sizeof figure,
                "%s of %d x %d: hub %d's busiest day: %d copies, %d netmails, %.1f MB; %d jobs %.3f s, their full "
                "floor %.3f s: %.2f x (%d archiver runs %.3f s, the rest %.3f s; against the archiver runs alone "
                "%.2f x)",
                shape, f.bbss, f.players, f.busiest_hub, f.hub_copies, f.hub_netmails, f.hub_mb, f.hub_jobs,
                f.hub_seconds, full_floor, ratio, f.hub_archiver_runs, f.hub_archiver_seconds, f.hub_floor_seconds,
                f.hub_archiver_seconds > 0 ? f.hub_seconds / f.hub_archiver_seconds : 0);
  report("league", figure, "at most 1.5 x the full floor", ratio > 0 && ratio <= 1.5);
  std::snprintf(figure, sizeof figure, "%s of %d x %d: the hub's day %.0f s and %.0f MB; a member's day %.2f s; %.1f MB moved; run %.0f s",
                shape, f.bbss, f.players, f.hub_seconds, f.hub_mb, f.member_seconds, f.moved_mb, f.wall_seconds);
  report("league", figure, "a night's work: at most 10 minutes and 1 GB", f.hub_seconds <= 600 && f.hub_mb <= 1000);
}

// How a cost grows per doubling of N, against the bytes it deals with: the
// hub's counts and time against the bytes the hub writes (in a wheel its
// share of all that is moved grows towards the whole as N grows), a member's
// time against all the bytes moved.
void report_growth(const CaseFigures& a, const CaseFigures& b) {
  double doublings = std::log2(static_cast<double>(b.bbss) / a.bbss);
  auto per_doubling = [doublings](double x, double y) { return x > 0 && y > 0 ? std::pow(y / x, 1 / doublings) : 0; };
  double moved = per_doubling(a.moved_mb, b.moved_mb);
  double hub_bytes = per_doubling(a.hub_mb, b.hub_mb);
  char figure[300];
  std::snprintf(figure, sizeof figure, "%s %d -> %d BBSs x %d: bytes moved x %.2f, the hub's bytes x %.2f per doubling",
                shape_name(a.shape), a.bbss, b.bbss, a.players, moved, hub_bytes);
  report("league", figure, "reported", true);
  struct Cost {
    const char* name;
    double x, y, bytes;
  } costs[] = {{"hub copies", double(a.hub_copies), double(b.hub_copies), hub_bytes},
               {"hub netmails", double(a.hub_netmails), double(b.hub_netmails), hub_bytes},
               {"hub seconds", a.hub_seconds, b.hub_seconds, hub_bytes},
               {"member seconds", a.member_seconds, b.member_seconds, moved}};
  for (const Cost& c : costs) {
    double g = per_doubling(c.x, c.y);
    std::snprintf(figure, sizeof figure, "%s %d -> %d BBSs x %d: %s x %.2f per doubling (bytes x %.2f)",
                  shape_name(a.shape), a.bbss, b.bbss, a.players, c.name, g, c.bytes);
    // A little room for the noise of timings on a shared machine.
    report("league", figure, "at most as fast as its bytes (x 1.15)", g <= c.bytes * 1.15);
  }
}

}  // namespace

void bench_league(const std::vector<std::string>& args, bool quick) {
  std::vector<int> sizes;
  std::vector<int> players = {50, 500};
  std::vector<Shape> shapes = {Shape::Wheel, Shape::Tree};
  league_sim::Options base;
  base.play_days = 2;
  base.messages = 2;
  base.slots = 3;
  base.jobs = 0;  // the processors this run may use
  bool full = false, mailer = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string next = i + 1 < args.size() ? args[i + 1] : "";
    if (a == "full") {
      full = true;
    } else if (a == "mailer") {
      mailer = true;
    } else if (a == "--players") {
      players.clear();
      for (size_t at = 0; at < next.size();) {
        players.push_back(std::atoi(next.c_str() + at));
        size_t comma = next.find(',', at);
        at = comma == std::string::npos ? next.size() : comma + 1;
      }
      ++i;
    } else if (a == "--shape") {
      shapes = {next == "tree" ? Shape::Tree : Shape::Wheel};
      ++i;
    } else if (a == "--jobs") {
      base.jobs = std::atoi(next.c_str());
      ++i;
    } else if (a == "--seed") {
      base.seed = static_cast<unsigned>(std::atoi(next.c_str()));
      ++i;
    } else if (a == "--days") {
      base.play_days = std::atoi(next.c_str());
      ++i;
    } else if (a == "--program") {
      base.program = next;  // another build of the game, to compare
      ++i;
    } else if (a == "--maintain-only") {
      base.hubs_run_inbound = false;  // no INBOUND from cron: packages wait for the daily MAINTAIN
    } else if (a == "--bundle") {
      base.bundle = true;  // BundleForwards TRUE on every BBS
    } else if (a == "--per-bbs") {
      per_bbs = true;
    } else if (a == "--keep") {
      base.keep = true;
    } else if (a == "--verbose") {
      base.verbose = true;
    } else if (std::atoi(a.c_str()) > 0) {
      sizes.push_back(std::atoi(a.c_str()));
    } else {
      std::fprintf(stderr, "league: unknown argument %s\n", a.c_str());
    }
  }
  if (full) {
    report_case(run_case(255, 129, Shape::Wheel, base));
    return;
  }
  if (mailer) {
    // Late, doubled and lost copies: every effect once, in both shapes.
    league_sim::Options o = base;
    o.delay = 0.2;
    o.max_delay = 2;
    o.duplicate = 0.2;
    o.loss = 0.05;
    for (Shape s : shapes) report_case(run_case(16, 50, s, o));
    return;
  }
  if (sizes.empty()) sizes = quick ? std::vector<int>{3, 8} : std::vector<int>{3, 16};
  for (Shape shape : shapes) {
    for (int p : players) {
      std::vector<CaseFigures> done;
      for (int n : sizes) {
        done.push_back(run_case(n, p, shape, base));
        report_case(done.back());
        if (done.size() >= 2) report_growth(done[done.size() - 2], done.back());
      }
    }
  }
}

}  // namespace bench
