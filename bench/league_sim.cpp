/*
 * Plays out a league of BBSs on one machine: each BBS is a directory under a temporary root, the
 * game runs there as child processes, and a simulated mailer moves packages between directories.
 * The constructor fixes the topology and writes the configuration, so it must finish before run().
 * Each day, run() releases late copies, lets the script change PLAYER.DAT and write messages, then
 * runs jobs and mail slot by slot. The game and the simulator meet only through files and exit
 * codes. The script's record of sent messages, less those lost in the mail, is what the closing
 * checks hold the mailboxes to.
 */
#include "bench/league_sim.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "bench/job_floor.h"
#include "core/byte_order.h"
#include "gamesdk/netmail/netmail.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_record.h"

#ifndef ZR_BUILD_DIR
#define ZR_BUILD_DIR "."
#endif

namespace league_sim {

// Ends the whole process with status 1. std::exit does not unwind the stack, so a League held in a
// local variable leaves its directory tree on disk.
void must(bool done, const std::string& what) {
  if (done) return;
  std::fprintf(stderr, "league_sim: could not %s\n", what.c_str());
  std::exit(1);
}

namespace {

// PLAYER.DAT holds at most this many records: accounts are int16.
constexpr size_t kMaxRecords = 32768;
constexpr const char* kLeague = "ZL";
constexpr const char* kBase = "QEL_ZR";

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void append_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The index in the result is the account number, so deleted records are kept in their places.
// Bytes after the last whole record are dropped by the division; run() checks for such a torn file
// by its size.
std::vector<PlayerRecord> read_players(const std::string& path) {
  std::string bytes = read_bytes(path);
  std::vector<PlayerRecord> records(bytes.size() / PLAYER_RECORD_SIZE);
  for (size_t n = 0; n < records.size(); ++n)
    decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()) + n * PLAYER_RECORD_SIZE, &records[n]);
  return records;
}

// Opening for both input and output keeps the other records, but fails when the file does not
// exist, hence the empty file made first. play() passes at most the account just past the last
// record, so no gap arises.
void write_player_at(const std::string& path, const PlayerRecord& record, int account) {
  uint8_t bytes[PLAYER_RECORD_SIZE];
  encode_player_record(record, bytes);
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!f) {
    write_bytes(path, "");
    f.open(path, std::ios::binary | std::ios::in | std::ios::out);
  }
  f.seekp(static_cast<std::streamoff>(account) * PLAYER_RECORD_SIZE);
  f.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Compares without regard to case, and stops at the end of the field in case the handle fills it
// without a terminator.
bool is_deleted(const PlayerRecord& r) { return strncasecmp(r.handle, "Deleted", sizeof r.handle) == 0; }

// The tournament the BBS in `dir` is in, by its QEL_ZR_T.DAT.  The league
// starts in the coordinator's first, 1, which a BBS knows once it has heard
// from the coordinator.
int read_tournament(const std::string& dir) {
  std::string text = read_bytes(dir + kBase + "_T.DAT");
  long long at = 0, tournament = 0;
  char step[32] = {};
  // All three fields must parse, otherwise the answer is 1; a stored number below 1 is raised to 1
  // as well. The width 31 leaves room for the terminator in step.
  if (std::sscanf(text.c_str(), "%lld %31s %lld", &at, step, &tournament) != 3) return 1;
  return std::max(1, static_cast<int>(tournament));
}

// The day is the first two bytes, low byte first. A missing or shorter file counts as day 0.
int16_t read_day(const std::string& dir) {
  std::string bytes = read_bytes(dir + "CURRENT.DAY");
  return bytes.size() >= 2 ? static_cast<int16_t>(get_le16(reinterpret_cast<const uint8_t*>(bytes.data()))) : 0;
}

// The steady clock does not jump when the system time is set, so differences between two calls are
// true durations.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string temp_root() {
  const char* tmp = getenv("TMPDIR");
  std::string parent = tmp && *tmp ? tmp : "/tmp";
  if (parent.back() != '/') parent += '/';
  return plat::make_temp_directory(parent, "zr-sim-");
}

// A player is known everywhere by his home BBS and real name.
std::string player_key(int home, const char* real_name) {
  return std::to_string(home) + ":" + std::string(real_name, strnlen(real_name, 51));
}

}  // namespace

// Counts the processors this process may run on, which under an affinity mask can be fewer than
// the machine has. If the mask cannot be read, jobs run one at a time.
int available_cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return 1;
}

League::League(Options options) : options_(std::move(options)) {
  if (options_.jobs <= 0) options_.jobs = available_cpus();
  // The smallest fanout, from 2 up, whose square reaches the number of BBSs below the root. For 16
  // BBSs that is 4, since 3 x 3 is less than 15 and 4 x 4 is not; the tree then needs no more than
  // two levels below BBS 1.
  if (options_.fanout <= 0) {
    int f = 2;
    while (f * f < options_.bbs_count - 1) ++f;
    options_.fanout = f;
  }
  // Script and mailer draw from generators of their own, so a draw made for the mail takes nothing
  // from the script's sequence. Both follow from the one seed.
  script_rng_.seed(options_.seed);
  mail_rng_.seed(options_.seed * 7919u + 17u);
  program_ = options_.program.empty() ? std::string(ZR_BUILD_DIR) + "/QEL_ZR32" : options_.program;
  root_ = temp_root();
  // Indexed by BBS number, with entry 0 unused. A parent of 0 marks BBS 1 as the root and ends
  // every walk up the tree.
  parent_.assign(options_.bbs_count + 1, 0);
  // In a tree the numbers fill level by level: with a fanout of 4, BBSs 2 to 5 hang on BBS 1 and 6
  // to 9 on BBS 2. A parent's number is always lower than its child's, so there can be no cycle.
  for (int n = 2; n <= options_.bbs_count; ++n)
    parent_[n] = options_.shape == Shape::Wheel ? 1 : (n - 2) / options_.fanout + 1;
  slot_of_.assign(options_.bbs_count + 1, 0);
  // Drawn once and kept for the whole run: the slot settles which BBSs run their daily maintenance
  // before which others. The lower bound of 1 keeps the remainder defined when no slots are asked
  // for.
  for (int n = 1; n <= options_.bbs_count; ++n)
    slot_of_[n] = static_cast<int>(script_rng_() % static_cast<unsigned>(std::max(1, options_.slots)));
  make_directories();
}

League::~League() {
  if (!options_.keep) plat::remove_tree(root_);
}

// The result ends in a slash, so callers append file names directly; BBS 7 lives in b007/ under
// the root.
std::string League::dir(int number) const {
  char name[16];
  std::snprintf(name, sizeof name, "b%03d/", number);
  return root_ + name;
}

int League::parent(int number) const { return number >= 1 && number <= options_.bbs_count ? parent_[number] : 0; }

// A hub is a BBS that is the parent of at least one other. In a wheel that is BBS 1 alone, and a
// league of one BBS has none.
bool League::is_hub(int number) const {
  for (int n = 2; n <= options_.bbs_count; ++n)
    if (parent_[n] == number) return true;
  return false;
}

// Every BBS gets this same text. In a tree the entry of a BBS that serves others is followed by a
// LinkHost line naming its direct children only: with 16 BBSs and a fanout of 4, BBS 1 gets
// "LinkHost 2 3 4 5".
std::string League::interbbs_text() const {
  std::string text = options_.shape == Shape::Wheel ? "Use_Wagon_Wheel TRUE\n" : "Use_Wagon_Wheel FALSE\n";
  text += "Check_For_Dupes TRUE\nLength " + std::to_string(options_.length) + "\nMax_Games 5\n";
  if (options_.bundle) text += "BundleForwards TRUE\n";
  for (int n = 1; n <= options_.bbs_count; ++n) {
    text += "LinkWith 1:100/" + std::to_string(n) + "\nLinkNumber " + std::to_string(n) + "\nLinkName Sim BBS " +
            std::to_string(n) + "\n";
    if (options_.shape != Shape::Tree) continue;
    std::string served;
    for (int m = 2; m <= options_.bbs_count; ++m)
      if (parent_[m] == n) served += (served.empty() ? "" : " ") + std::to_string(m);
    if (!served.empty()) text += "LinkHost " + served + "\n";
  }
  return text;
}

void League::make_directories() {
  std::string cfg = interbbs_text();
  for (int n = 1; n <= options_.bbs_count; ++n) {
    std::string d = dir(n);
    plat::make_directory(d);
    for (const char* sub : {"IN", "OUT", "OUTBOUND", "netmail", "inbound", "times"}) plat::make_directory(d + sub);
    // The mailer keeps its high-water mark in 1.msg and never sends it.
    write_bytes(d + "netmail/1.msg", "");
    write_bytes(d + "QEL_ZR.CFG", "SysopName Sim\nSystemName Sim BBS " + std::to_string(n) +
                                      "\nZarloReserved 0\nBBSDir ./\nMaxGames 5\nLength 0\nLeague " + kLeague +
                                      "\nThisBBSAddress 1:100/" + std::to_string(n) + "\nNetMailDir " + d +
                                      "netmail/\n;DisableLogging\nCrash No\nHold No\nEraseOnSend No\n"
                                      "InboundDir " + d + "inbound/\nTotalNodes 1\n");
    write_bytes(d + "INTERBBS.CFG", cfg);
    write_bytes(d + "QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
  }
  plat::make_directory(root_ + "held");
  plat::make_directory(root_ + "lost");
  if (options_.time_archivers) {
    // The directory holds links called zip and unzip, both to the timing program. run_jobs() puts
    // it first in the child's PATH, so the game's archiver calls go through the timer. A link that
    // cannot be made is reported and the run goes on.
    shim_dir_ = root_ + "shims/";
    plat::make_directory(shim_dir_);
    std::string shim = options_.shim.empty() ? std::string(ZR_BUILD_DIR) + "/zarlo_archiver_clock" : options_.shim;
    for (const char* tool : {"zip", "unzip"}) {
      if (symlink(shim.c_str(), (shim_dir_ + tool).c_str()) != 0) std::perror("archiver shim");
    }
  }
}

// ---- the players' script ----------------------------------------------------

void League::play(int day, int* joins_refused) {
  // Rounded up, so that everybody has joined by the last day of play: 5 players over 2 days come
  // as 3 and then 2.
  const int per_day = (options_.players + options_.play_days - 1) / options_.play_days;
  for (int b = 1; b <= options_.bbs_count; ++b) {
    std::string d = dir(b);
    std::string path = d + "PLAYER.DAT";
    std::vector<PlayerRecord> records = read_players(path);
    int16_t today = read_day(d);
    // Those who joined earlier play: some win, some capture, some stay away.
    for (size_t a = 0; a < records.size(); ++a) {
      PlayerRecord& r = records[a];
      // Only a BBS's own players change here, because the checks take the home copy as the truth.
      // The random draw stands last in the test, so foreign and deleted records use up no numbers
      // in this loop.
      if (is_deleted(r) || r.home_bbs != b || script_rng_() % 2 == 0) continue;
      int wins = static_cast<int>(script_rng_() % 3), captures = static_cast<int>(script_rng_() % 4);
      // Two wins and three captures, the most one day can bring, add 200 + 75 = 275. A player with
      // neither still gets today as his last day, so his record differs from yesterday's and has
      // to travel.
      r.wealth += 100u * wins + 25u * captures;
      r.games_won = static_cast<int16_t>(r.games_won + wins);
      r.games_today = static_cast<int16_t>(1 + script_rng_() % 4);
      r.last_day = today;
      write_player_at(path, r, static_cast<int>(a));
    }
    // Newcomers take the account after the highest live one; a full file
    // takes nobody.
    int first = (day - 1) * per_day, last = std::min(options_.players, day * per_day);
    // Starting from -1 gives the first newcomer of an empty file account 0. Deleted records above
    // the highest live one are overwritten; those below it stay unused.
    int highest = -1;
    for (size_t a = 0; a < records.size(); ++a)
      if (!is_deleted(records[a])) highest = static_cast<int>(a);
    // After the end of a tournament the players of the last one join again.
    std::set<std::string> here;
    for (const PlayerRecord& r : records)
      if (!is_deleted(r) && r.home_bbs == b) here.insert(std::string(r.real_name, strnlen(r.real_name, sizeof r.real_name)));
    // With a tournament length set, every player due so far is considered again, not just today's
    // share. The set of names above then holds back those who are still in the file.
    if (options_.length > 0) first = 0;
    for (int i = first; i < last; ++i) {
      // This text must match the real name given to the new record below, or a player already
      // listed would be entered a second time.
      if (here.count("Player " + std::to_string(i) + " of BBS " + std::to_string(b))) continue;
      // The last account is 32767, the largest an int16 holds. Since a refusal leaves the highest
      // account unchanged, each remaining newcomer of the day is refused and counted too.
      if (static_cast<size_t>(highest + 1) >= kMaxRecords) {
        ++*joins_refused;
        continue;
      }
      int account = ++highest;
      PlayerRecord r;
      std::snprintf(r.handle, sizeof r.handle, "P%d-%d", b, i);
      std::snprintf(r.real_name, sizeof r.real_name, "Player %d of BBS %d", i, b);
      r.home_bbs = static_cast<int16_t>(b);
      r.last_day = today;
      r.account = static_cast<int16_t>(account);
      if (static_cast<size_t>(account) >= records.size()) records.resize(account + 1);
      records[account] = r;
      write_player_at(path, r, account);
    }
    // Messages come after the joins, and write_message() reads PLAYER.DAT afresh, so today's
    // newcomers can already be senders.
    for (int m = 0; m < options_.messages; ++m) write_message(b, day);
  }
}

// A player of `from` writes to a player of another BBS whom `from` lists,
// as the message editor would: into OUT/QEL_ZR_M.<home BBS>.
void League::write_message(int from, int day) {
  std::vector<PlayerRecord> records = read_players(dir(from) + "PLAYER.DAT");
  std::vector<const PlayerRecord*> own, others;
  for (const PlayerRecord& r : records) {
    if (is_deleted(r)) continue;
    (r.home_bbs == from ? own : others).push_back(&r);
  }
  // Until packages have brought in players of other BBSs there is nobody to write to. No message
  // is written or recorded then, so a run can send fewer than the options ask for.
  if (own.empty() || others.empty()) return;
  const PlayerRecord& sender = *own[script_rng_() % own.size()];
  const PlayerRecord& to = *others[script_rng_() % others.size()];
  LeagueMessage m;
  // The fixed-size fields are copied whole, padding included, so each source field must be at
  // least as large as its destination.
  std::memcpy(m.recipient_handle, to.handle, sizeof m.recipient_handle);
  std::memcpy(m.recipient_real_name, to.real_name, sizeof m.recipient_real_name);
  std::memcpy(m.message.sender_handle, sender.handle, sizeof m.message.sender_handle);
  std::memcpy(m.message.sender_real_name, sender.real_name, sizeof m.message.sender_real_name);
  m.message.sender_bbs = static_cast<int16_t>(from);
  SentMessage sent;
  sent.from_bbs = from;
  sent.to_bbs = to.home_bbs;
  sent.to_real_name = std::string(to.real_name, strnlen(to.real_name, sizeof to.real_name));
  // The serial number makes each text unique in the run. The checks and the handling of lost
  // copies know a message by its text, so this must stay so.
  sent.text = "Message " + std::to_string(++message_serial_) + " from BBS " + std::to_string(from) + " on day " +
              std::to_string(day) + "\r\n";
  // A message is expected in a mailbox only while the receiving BBS is still in the tournament in
  // which it was sent.
  sent.tournament = read_tournament(dir(from));
  m.message.text = sent.text;
  // Appending lets several messages for the same BBS share one file until the game packs them.
  append_bytes(dir(from) + "OUT/" + kBase + "_M." + std::to_string(to.home_bbs), encode_league_message(m));
  sent_.push_back(sent);
}

// ---- the jobs ---------------------------------------------------------------

void League::run_jobs(const std::vector<int>& numbers, const char* mode, DayReport* report) {
  struct Running {
    int number;
    double start;
  };
  // Children end in any order, so each is found again by its process id.
  std::map<pid_t, Running> running;
  size_t next = 0;
  std::string path_env = (shim_dir_.empty() ? "" : shim_dir_.substr(0, shim_dir_.size() - 1) + ":") +
                         std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  while (next < numbers.size() || !running.empty()) {
    while (next < numbers.size() && static_cast<int>(running.size()) < options_.jobs) {
      int n = numbers[next++];
      std::string d = dir(n);
      // INBOUND on a new calendar day would run the day's maintenance first;
      // the simulated days are MAINTAIN runs, not calendar days.
      if (std::strcmp(mode, "INBOUND") == 0) write_bytes(d + "QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
      std::string times = d + "times";
      // This has to come before the fork: once the job runs, it may take the packages out of the
      // inbound directory.
      if (options_.time_archivers && is_hub(n)) keep_packages_for_floor(n);
      double start = now();
      pid_t pid = fork();
      if (pid == 0) {
        // The child leaves through _exit, which neither runs the simulator's exit handlers nor
        // flushes its copied stream buffers. Both 126 and 127 count as failed jobs in the parent.
        if (chdir(d.c_str()) != 0) _exit(126);
        setenv("PATH", path_env.c_str(), 1);
        setenv("ZR_ARCHIVER_TIMES", times.c_str(), 1);
        // Descriptors, not streams: reopening a stream would write out what
        // the simulator's own output holds unsent, once per child.
        int in = open("/dev/null", O_RDONLY);
        // Opened with truncation, so with verbose on the file keeps the output of the BBS's latest
        // job only. Standard error is not redirected and stays that of the simulator.
        int out = open(options_.verbose ? (d + "last-job.txt").c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0) dup2(in, 0);
        if (out >= 0) dup2(out, 1);
        char* argv[] = {const_cast<char*>(program_.c_str()), const_cast<char*>("-N"), const_cast<char*>("1"),
                        const_cast<char*>(mode), nullptr};
        // On success this does not return, so the line after it is reached only when the program
        // could not be started.
        execv(program_.c_str(), argv);
        _exit(127);
      }
      running[pid] = {n, start};
    }
    int status = 0;
    pid_t done = wait(&status);
    if (done < 0) break;
    auto it = running.find(done);
    if (it == running.end()) continue;
    BbsDay& b = report->bbs[it->second.number - 1];
    // Wall time from just before the fork until the child is collected, start-up included. Jobs
    // that run side by side share the processors, which is why run_slot() gives each hub a run of
    // its own.
    b.job_seconds += now() - it->second.start;
    ++b.jobs;
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) ++b.failed_jobs;
    if (options_.verbose)
      std::fprintf(stderr, "day %d  BBS %3d %-8s %6.2f s%s\n", day_, it->second.number, mode, now() - it->second.start,
                   ok ? "" : "  FAILED");
    running.erase(it);
  }
}

// Each archiver run leaves a file whose name is its start and end in nanoseconds:
// 1000000000-1250000000 adds 0.25 s and one run. Names of another form add nothing. All files are
// removed, so the next day starts from zero.
void League::collect_archiver_times(int number, BbsDay* day) {
  std::string times = dir(number) + "times/";
  for (const std::string& name : plat::list_directory(times, "*", true)) {
    long long start = 0, end = 0;
    if (std::sscanf(name.c_str(), "%lld-%lld", &start, &end) == 2 && end >= start) {
      day->archiver_seconds += (end - start) / 1e9;
      ++day->archiver_runs;
    }
    plat::remove_file(times + name);
  }
}

// A second name for each package waiting for a hub's job, so that the
// floor can be measured on them after the job has taken them.
void League::keep_packages_for_floor(int number) {
  // A hard link costs no copying and keeps the data after the job has removed its own name. Both
  // names lie in the same BBS's directory, as a link needs a single file system. The serial number
  // keeps equal names from different jobs apart.
  std::string kept = dir(number) + "floor-in/";
  plat::make_directory(kept);
  std::string inbound = dir(number) + "inbound/";
  for (const std::string& name : plat::list_directory(inbound, "*", true))
    must(link((inbound + name).c_str(), (kept + std::to_string(++floor_serial_)).c_str()) == 0, "keep " + name);
}

// Needs the day's finished counts of jobs and netmails, so it runs after the last slot. The
// netmails enter as a count and a mean size: 3 of 600 bytes in all count as 200 each. The kept
// packages are removed even if no floor was measured.
void League::measure_floor(int number, BbsDay* day) {
  std::string kept = dir(number) + "floor-in/";
  bench::JobWork work;
  for (const std::string& name : plat::list_directory(kept, "*", true)) work.packages.push_back(kept + name);
  work.player_file = dir(number) + "PLAYER.DAT";
  work.netmails = day->netmails;
  work.netmail_bytes = day->netmails > 0 ? static_cast<size_t>(day->netmail_bytes / day->netmails) : 0;
  work.jobs = day->jobs;
  day->floor_seconds = day->jobs > 0 ? measure_job_floor(work, root_).total() : 0;
  for (const std::string& p : work.packages) plat::remove_file(p);
}

// ---- the mailer ---------------------------------------------------------------

void League::deliver(int to, const std::string& from_path, const std::string& name, bool keep_source) {
  // Like a real mailer, it never lets a received file replace another.
  std::string inbound = dir(to) + "inbound/";
  // A taken name gets a number before its extension: NAME.ZIP becomes NAME-0.ZIP, then NAME-1.ZIP.
  // Without an extension, or with the only dot in front, the number goes at the end.
  std::string target = name;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  for (int k = 0; plat::file_exists(inbound + target); ++k)
    target = name.substr(0, dot) + "-" + std::to_string(k) + name.substr(dot);
  if (keep_source) {
    must(plat::copy_file(from_path, inbound + target, false), "copy " + from_path);
  } else if (!plat::rename_file(from_path, inbound + target)) {
    must(plat::copy_file(from_path, inbound + target, false), "move " + from_path);
    plat::remove_file(from_path);
  }
}

// True when `target` is reached from `from` only through the link to `to`.
bool League::on_far_side(int from, int to, int target) const {
  // Climbs from n to the root and reports whether it passes top; a BBS counts as part of its own
  // subtree.
  auto in_subtree = [this](int n, int top) {
    for (; n != 0; n = parent_[n])
      if (n == top) return true;
    return false;
  };
  // Sent down to a child, a copy serves that child's subtree; sent up to the parent, it serves all
  // outside the sender's own subtree. With 16 BBSs and a fanout of 4, a copy from 2 to 1 can be
  // the way to 12 but not to 7, which hangs on 2. Between BBSs without a direct link it serves the
  // receiver alone.
  if (parent_[to] == from) return in_subtree(target, to);
  if (parent_[from] == to) return !in_subtree(target, from);
  return target == to;
}

// A lost copy takes with it the messages that could reach their BBS only
// through it; the script then no longer expects them.
void League::note_lost_messages(int from, int to, const std::string& package) {
  std::string work = root_ + "lost/";
  plat::remove_tree(work);
  plat::make_directory(work);
  // The full path runs unzip itself and not the timing link, so this work does not enter the
  // archiver times. Only message files and inner packages are taken out, without their
  // directories.
  plat::spawn_wait({"/usr/bin/unzip", "-o", "-j", "-qq", package, std::string(kBase) + "_M.*", "B*.ZIP", "-d", work},
                   true);
  // A bundle's packages, each as lost as the bundle (a bundle holds no
  // messages of its own).
  std::vector<std::string> inner;
  // The recursive call clears this same work directory and removes it at the end. The inner
  // packages are therefore first moved up into the root, and the directory is made again before
  // the messages are read.
  for (const std::string& name : plat::list_directory(work, "B*.ZIP", true)) {
    inner.push_back(root_ + "lost-" + name);
    must(plat::rename_file(work + name, inner.back()), "set aside " + work + name);
  }
  for (const std::string& package_in_bundle : inner) {
    note_lost_messages(from, to, package_in_bundle);
    plat::remove_file(package_in_bundle);
  }
  plat::make_directory(work);
  for (const std::string& name : plat::list_directory(work, std::string(kBase) + "_M.*", true)) {
    // Skips the base name and the three characters "_M." to reach the number: QEL_ZR_M.12 is for
    // BBS 12.
    int target = std::atoi(name.c_str() + std::strlen(kBase) + 3);
    if (!on_far_side(from, to, target)) continue;
    plat::OpenError error;
    int fd = plat::open_file(work + name, plat::OPEN_READ, plat::Share::DenyNone, &error);
    if (fd < 0) continue;
    LeagueMessage m;
    while (read_league_message(fd, &m) == RecordRead::Ok) {
      for (SentMessage& s : sent_)
        if (s.to_bbs == target && s.text == m.message.text) s.lost = true;
    }
    plat::close_file(fd);
  }
  plat::remove_tree(work);
}

// Returns the number of packages delivered at once; a doubled one counts once, lost and held ones
// not at all. run_slot() stops its rounds when this is 0, as no new mail has then reached a hub.
int League::carry_mail(DayReport* report) {
  int carried = 0;
  std::uniform_real_distribution<double> chance(0, 1);
  for (int from = 1; from <= options_.bbs_count; ++from) {
    std::string netmail = dir(from) + "netmail/";
    BbsDay& sender = report->bbs[from - 1];
    for (const std::string& name : plat::list_directory(netmail, "*.msg", true)) {
      std::string msg = read_bytes(netmail + name);
      if (msg.size() < NETMAIL_HEADER_SIZE) continue;  // 1.msg, the high-water mark
      plat::remove_file(netmail + name);
      ++sender.netmails;
      sender.netmail_bytes += static_cast<int64_t>(msg.size());
      NetmailHeader h;
      decode_netmail_header(reinterpret_cast<const uint8_t*>(msg.data()), &h);
      int to = h.dest_node;
      // Such a netmail has been removed and counted, but it brings no package. The same goes for
      // one whose attached file does not exist.
      if (!(h.attribute & NETMAIL_ATTR_FILE_ATTACHED) || to < 1 || to > options_.bbs_count) continue;
      // The subject of a file attach is the path of the file and may fill the field without a
      // terminator. A leading '^' is a flag for the mailer and not part of the path.
      std::string path(h.subject, strnlen(h.subject, sizeof h.subject));
      if (!path.empty() && path[0] == '^') path.erase(0, 1);
      int64_t size = plat::file_size(path);
      if (size < 0) continue;
      ++sender.packages;
      sender.bytes_out += size;
      std::string base = path.substr(path.rfind('/') + 1);
      // One draw settles the fate of a package. With loss 0.05, delay 0.2 and duplicate 0.2, a
      // draw below 0.05 loses it, below 0.25 holds it, below 0.45 doubles it, and the rest arrive
      // once.
      double r = chance(mail_rng_);
      if (r < options_.loss) {
        ++report->lost;
        note_lost_messages(from, to, path);
        plat::remove_file(path);
        continue;
      }
      if (r < options_.loss + options_.delay) {
        // From 1 to max_delay days, so a held copy never arrives on the day it was sent.
        int days = 1 + static_cast<int>(mail_rng_() % static_cast<unsigned>(std::max(1, options_.max_delay)));
        // Held files get serial numbers, as packages of different senders may bear the same name.
        // The real name is kept beside the number for the delivery.
        std::string kept = root_ + "held/" + std::to_string(++held_serial_);
        must(plat::rename_file(path, kept), "hold " + path);
        held_.push_back({day_ + days, to, kept, base});
        ++report->held;
        continue;
      }
      int copies = r < options_.loss + options_.delay + options_.duplicate ? 2 : 1;
      // The last copy moves the source file and any earlier one leaves it in place, so the package
      // is gone from the sender afterwards. Each copy adds to the bytes moved.
      for (int c = 0; c < copies; ++c) {
        deliver(to, path, base, c + 1 < copies);
        report->bytes_moved += size;
        ++report->bbs[to - 1].packages_in;
        ++report->carried;
      }
      if (copies == 2) ++report->duplicated;
      ++carried;
    }
  }
  return carried;
}

void League::release_held(int day, DayReport* report) {
  std::vector<Held> still;
  for (const Held& h : held_) {
    if (h.release_day > day) {
      still.push_back(h);
      continue;
    }
    // Taken before the delivery, which moves the file away.
    int64_t size = plat::file_size(h.file);
    deliver(h.to, h.file, h.name, false);
    report->bytes_moved += size > 0 ? size : 0;
    ++report->bbs[h.to - 1].packages_in;
    ++report->carried;
  }
  held_ = still;
}

bool League::mailer_idle() const { return held_.empty(); }

// ---- a day --------------------------------------------------------------------

void League::run_slot(int slot, DayReport* report) {
  std::vector<int> hubs, members;
  for (int n = 1; n <= options_.bbs_count; ++n) {
    if (slot_of_[n] != slot) continue;
    // With 16 BBSs and 2 of them behind, BBSs 15 and 16 skip the MAINTAIN of day 1 and run one
    // fewer than the others in the whole league.
    if (day_ == 1 && n > options_.bbs_count - options_.behind) continue;  // a day behind from now on
    (is_hub(n) ? hubs : members).push_back(n);
  }
  // A hub's run is timed alone; the members run side by side.
  for (int h : hubs) run_jobs({h}, "MAINTAIN", report);
  run_jobs(members, "MAINTAIN", report);
  // A hub's INBOUND may write packages for further hubs, so mail and jobs alternate until nothing
  // is carried. The bound, 68 rounds for 16 BBSs, ends the slot even if packages keep giving rise
  // to new ones.
  for (int round = 0; round < 4 * (options_.bbs_count + 1); ++round) {
    if (carry_mail(report) == 0) break;
    if (!options_.hubs_run_inbound) continue;
    for (int n = 1; n <= options_.bbs_count; ++n) {
      // Only hubs with something waiting get a job here. What reaches the inbound directory of a
      // member stays there until its next MAINTAIN.
      if (!is_hub(n) || plat::list_directory(dir(n) + "inbound/", "*", true).empty()) continue;
      run_jobs({n}, "INBOUND", report);
    }
  }
}

// Returns the number of BBSs whose list differs from the truth, not the number of wrong records.
// It looks at wealth and last day alone; player_differences() compares more once the run is over.
int League::agreement() const {
  // The home BBS speaks for its players.
  std::unordered_map<std::string, PlayerRecord> truth;
  std::vector<std::vector<PlayerRecord>> files(options_.bbs_count + 1);
  for (int b = 1; b <= options_.bbs_count; ++b) {
    files[b] = read_players(dir(b) + "PLAYER.DAT");
    for (const PlayerRecord& r : files[b])
      if (!is_deleted(r) && r.home_bbs == b) truth[player_key(b, r.real_name)] = r;
  }
  int disagreeing = 0;
  for (int b = 1; b <= options_.bbs_count; ++b) {
    size_t matched = 0;
    bool same = true;
    for (const PlayerRecord& r : files[b]) {
      if (is_deleted(r)) continue;
      auto it = truth.find(player_key(r.home_bbs, r.real_name));
      if (it == truth.end() || it->second.wealth != r.wealth || it->second.last_day != r.last_day) {
        same = false;
        break;
      }
      ++matched;
    }
    // The count catches a file whose entries are all right but too few: 149 matches against 150
    // known players is a disagreement.
    if (!same || matched != truth.size()) ++disagreeing;
  }
  return disagreeing;
}

Result League::run(const std::function<void(const DayReport&)>& each_day) {
  Result result;
  result.last_change_day = options_.play_days;
  for (int n = 1; n <= options_.bbs_count; ++n) {
    if (is_hub(n)) result.hubs.push_back(n);
    int depth = 0;
    for (int m = n; parent_[m] != 0; m = parent_[m]) ++depth;
    result.depth = std::max(result.depth, depth);
  }
  // Nothing more can arrive once a whole round of forwarding has passed
  // since the last release of a held copy.
  const int settle_days = options_.hubs_run_inbound ? 1 : 2 * result.depth;
  int last_release = 0;
  for (day_ = 1;; ++day_) {
    DayReport report;
    report.day = day_;
    report.bbs.resize(options_.bbs_count);
    size_t held_before = held_.size();
    // Released before the day's jobs, so a late copy is waiting when the receiver runs.
    release_held(day_, &report);
    if (held_.size() != held_before) last_release = day_;
    if (day_ <= options_.play_days) play(day_, &result.joins_refused);
    for (int slot = 0; slot < std::max(1, options_.slots); ++slot) run_slot(slot, &report);
    if (options_.time_archivers)
      for (int n = 1; n <= options_.bbs_count; ++n) {
        collect_archiver_times(n, &report.bbs[n - 1]);
        if (is_hub(n)) measure_floor(n, &report.bbs[n - 1]);
      }
    report.disagreeing_bbss = agreement();
    report.agreed = report.disagreeing_bbss == 0;
    // Holds the first day of the latest unbroken agreement: if the BBSs agree on day 2, differ on
    // day 3 and agree again on day 4, the answer is 4. Days before the last day of play do not
    // count.
    if (day_ >= options_.play_days) {
      if (!report.agreed) result.agreed_day = -1;
      else if (result.agreed_day < 0) result.agreed_day = day_;
    }
    result.days.push_back(report);
    if (each_day) each_day(report);
    // Agreement alone does not end the run, since a copy still held or just released could upset
    // it again.
    bool settled = mailer_idle() && day_ - std::max(last_release, options_.play_days) >= settle_days;
    if (day_ >= options_.play_days && report.agreed && settled) break;
    if (day_ >= options_.play_days + options_.give_up_after && mailer_idle()) break;
    // The mail of each day may be held anew, so the mailer might never be idle; this limit ends
    // the run regardless. With 2 days of play, giving up after 1 and a delay of up to 2, the last
    // day is 6.
    if (day_ >= options_.play_days + options_.give_up_after + options_.max_delay + 1) break;
  }
  for (int n = 1; n <= options_.bbs_count; ++n) {
    std::string log = read_bytes(dir(n) + "QEL1.LOG");
    // One line a package: "... accounts): incoming player X ..." for one
    // player, "... accounts): <count> incoming players ..." for more.
    const std::string full = "PLAYER.DAT is full";
    for (size_t at = log.find(full); at != std::string::npos; at = log.find(full, at + 1)) {
      size_t colon = log.find("): ", at);
      // Reads the number behind "): ", so "): 12 incoming players" adds 12. Where a word stands
      // there instead, atol gives 0 and the line counts as one player.
      long count = colon == std::string::npos ? 1 : std::atol(log.c_str() + colon + 3);
      result.merge_refusals_logged += count > 0 ? static_cast<int>(count) : 1;
    }
    int64_t size = plat::file_size(dir(n) + "PLAYER.DAT");
    // A file is torn when its size is no whole number of records or it holds more than 32768 of
    // them. A missing or empty file is not counted.
    if (size > 0 && (size % PLAYER_RECORD_SIZE != 0 || size / PLAYER_RECORD_SIZE > static_cast<int64_t>(kMaxRecords)))
      ++result.torn_files;
  }
  for (const std::string& p : player_differences()) result.problems.push_back(p);
  for (const std::string& p : mailbox_differences()) result.problems.push_back(p);
  return result;
}

// ---- the checks ---------------------------------------------------------------

std::vector<std::string> League::player_differences() const {
  std::vector<std::string> problems;
  std::map<std::string, PlayerRecord> truth;
  std::vector<std::vector<PlayerRecord>> files(options_.bbs_count + 1);
  for (int b = 1; b <= options_.bbs_count; ++b) {
    files[b] = read_players(dir(b) + "PLAYER.DAT");
    for (const PlayerRecord& r : files[b])
      if (!is_deleted(r) && r.home_bbs == b) truth[player_key(b, r.real_name)] = r;
  }
  for (int b = 1; b <= options_.bbs_count; ++b) {
    std::map<std::string, int> seen;
    for (size_t a = 0; a < files[b].size(); ++a) {
      const PlayerRecord& r = files[b][a];
      if (is_deleted(r)) continue;
      std::string key = player_key(r.home_bbs, r.real_name);
      // A record stores its own account number, which must equal its position in the file.
      if (r.account != static_cast<int16_t>(a))
        problems.push_back("BBS " + std::to_string(b) + ": " + key + " at account " + std::to_string(a) +
                           " says account " + std::to_string(r.account));
      // Reported at the second sighting only, so a player listed three times still gives one line.
      if (++seen[key] == 2) problems.push_back("BBS " + std::to_string(b) + ": " + key + " listed twice");
      auto it = truth.find(key);
      if (it == truth.end()) {
        problems.push_back("BBS " + std::to_string(b) + ": " + key + " is no player of his home BBS");
        continue;
      }
      const PlayerRecord& t = it->second;
      if (t.wealth != r.wealth || t.last_day != r.last_day || t.games_won != r.games_won ||
          std::strncmp(t.handle, r.handle, sizeof t.handle) != 0)
        problems.push_back("BBS " + std::to_string(b) + ": " + key + " has wealth " + std::to_string(r.wealth) +
                           " of day " + std::to_string(r.last_day) + ", home says " + std::to_string(t.wealth) +
                           " of day " + std::to_string(t.last_day));
    }
    int missing = 0;
    std::string first;
    // Missing players are gathered into one line for each BBS, with the first of them in key order
    // as the example.
    for (const auto& [key, r] : truth)
      if (!seen.count(key) && missing++ == 0) first = key;
    // The benchmark searches for the words "players missing" to tell these lines from other
    // differences, so the wording must stay the same in both places.
    if (missing)
      problems.push_back("BBS " + std::to_string(b) + ": " + std::to_string(missing) + " players missing (" + first +
                         (missing > 1 ? ", ..." : "") + ")");
  }
  return problems;
}

// Only the mailboxes of a BBS's own players are checked, each found by the player's position in
// PLAYER.DAT: account 12 has 12.MSG. A mailbox that cannot be opened counts as empty.
std::vector<std::string> League::mailbox_differences() const {
  std::vector<std::string> problems;
  for (int b = 1; b <= options_.bbs_count; ++b) {
    std::vector<PlayerRecord> records = read_players(dir(b) + "PLAYER.DAT");
    const int tournament = read_tournament(dir(b));
    for (size_t a = 0; a < records.size(); ++a) {
      const PlayerRecord& r = records[a];
      if (is_deleted(r) || r.home_bbs != b) continue;
      std::string name(r.real_name, strnlen(r.real_name, sizeof r.real_name));
      std::map<std::string, int> expected, found;
      // Messages lost in the mail, and those sent in a tournament other than the BBS's present
      // one, are not expected.
      for (const SentMessage& s : sent_)
        if (s.to_bbs == b && s.to_real_name == name && !s.lost && s.tournament == tournament)
          ++expected[s.text];
      std::string box = dir(b) + std::to_string(a) + ".MSG";
      plat::OpenError error;
      int fd = plat::open_file(box, plat::OPEN_READ, plat::Share::DenyNone, &error);
      if (fd >= 0) {
        MailboxRecord m;
        while (read_mailbox_record(fd, &m) == RecordRead::Ok) ++found[m.text];
        plat::close_file(fd);
      }
      // This loop reports texts held too often, or never sent to this player, for which the wanted
      // count is 0. The loop after it reports texts that are absent altogether, so no difference
      // is named twice.
      for (const auto& [text, count] : found) {
        int want = expected.count(text) ? expected[text] : 0;
        if (count == want) continue;
        std::string shown = text.substr(0, text.find('\r'));
        problems.push_back("BBS " + std::to_string(b) + ": the mailbox of " + name + " holds \"" + shown + "\" " +
                           std::to_string(count) + " times, the script sent it " + std::to_string(want));
      }
      for (const auto& [text, count] : expected)
        if (!found.count(text))
          problems.push_back("BBS " + std::to_string(b) + ": the mailbox of " + name + " lacks \"" +
                             text.substr(0, text.find('\r')) + "\"");
    }
  }
  return problems;
}

}  // namespace league_sim
