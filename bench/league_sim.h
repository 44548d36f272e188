// A league simulated on one machine: N game directories run by the real
// program (QEL_ZR32 MAINTAIN and INBOUND), players who join, play and write
// to each other by a seeded script, and a mailer stand-in that carries the
// attached packages between the directories, late, twice or not at all when
// asked.  Each day it counts what every BBS wrote and what was carried, and
// at its end checks every BBS's PLAYER.DAT against the players' home BBSs.
//
// A day: first the players of each BBS play (the script's changes, written
// into the BBS's own PLAYER.DAT and OUT as the door would write them), then
// every BBS runs MAINTAIN at its own time of day (one of `slots`, seeded);
// after each time the mailer carries what was written, and the BBSs that
// forward (the hub, the hubs of a tree) run INBOUND on what arrived, as the
// guide's cron does every few minutes, until nothing more moves.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace league_sim {

// Ends the process with a line on standard error when a file step of a
// set-up (of the simulated mail, or of a benchmark's game directory) failed:
// a run on a disk that lost files would measure nothing.
void must(bool done, const std::string& what);

enum class Shape {
  Wheel,  // Use_Wagon_Wheel: BBS 1 is the hub of all
  Tree,   // LinkHost lines: BBS 1 serves the first hubs, each hub its members
};

struct Options {
  int bbs_count = 6;
  int players = 4;        // players of each BBS, joining over the first days
  Shape shape = Shape::Wheel;
  int fanout = 0;         // a tree's members per hub; 0: about the square root of bbs_count
  int play_days = 2;      // days on which players join, play and write
  int length = 0;         // the tournament's length in days (INTERBBS.CFG Length); 0: it never ends.
                          // After an end the players of the ended tournament join the next on their
                          // next play day.
  int behind = 0;         // the last BBSs, whose maintenance misses the first day: a day behind the rest
  int messages = 2;       // league messages each BBS's players write a day
  int give_up_after = 6;  // days after the last change without agreement before the run stops
  int slots = 3;          // the times of day at which BBSs run MAINTAIN
  unsigned seed = 1;
  // The mailer: each copy is lost, carried twice or held for 1 .. max_delay
  // days with these chances (0 to 1).
  double loss = 0;
  double duplicate = 0;
  double delay = 0;
  int max_delay = 1;
  bool hubs_run_inbound = true;  // false: only the daily MAINTAIN takes packages in
  bool bundle = false;           // BundleForwards TRUE on every BBS
  int jobs = 1;                  // BBSs run at once (hubs always run alone)
  bool time_archivers = false;   // archiver shims count the zip and unzip runs
  std::string program;           // QEL_ZR32 to run; "" for the build's
  std::string shim;              // the archiver clock program; "" for the build's
  bool keep = false;             // leave the directories for a look
  bool verbose = false;          // a line per job on stderr
};

struct BbsDay {
  int packages = 0;        // package copies it wrote for the mailer
  int netmails = 0;        // netmail messages it wrote
  int64_t bytes_out = 0;   // bytes of the copies it wrote
  int packages_in = 0;     // copies the mailer put into its inbound
  double job_seconds = 0;  // its MAINTAIN and INBOUND runs, wall time
  double archiver_seconds = 0;
  int archiver_runs = 0;
  // With time_archivers, for a BBS that forwards: the rest of its jobs'
  // full floor (bench/job_floor.h), done by the simulator after the day on
  // the packages its jobs took, its PLAYER.DAT and the netmails it wrote.
  double floor_seconds = 0;
  int64_t netmail_bytes = 0;  // of the netmails it wrote
  int jobs = 0;
  int failed_jobs = 0;     // runs that did not end with exit code 0
};

struct DayReport {
  int day = 0;
  std::vector<BbsDay> bbs;  // [number - 1]
  int64_t bytes_moved = 0;  // copies carried (each duplicate counted)
  int carried = 0, lost = 0, duplicated = 0, held = 0;
  bool agreed = false;      // every BBS lists every player as his home BBS does
  int disagreeing_bbss = 0;
};

struct Result {
  std::vector<DayReport> days;
  int last_change_day = 0;
  int agreed_day = -1;  // the first day from the last change on at whose end all agreed; -1: never
  int days_to_agree() const { return agreed_day < 0 ? -1 : agreed_day - last_change_day; }
  int depth = 1;        // hops from the root to the farthest BBS
  std::vector<int> hubs;              // the BBSs that forward
  int joins_refused = 0;              // joins into a full PLAYER.DAT
  int merge_refusals_logged = 0;      // incoming players a full PLAYER.DAT did not take, by the logs
  int torn_files = 0;                 // PLAYER.DATs not of whole records, or past 32,768 of them
  std::vector<std::string> problems;  // what the final check found
};

// One message of the script, told apart by its text.
struct SentMessage {
  int from_bbs = 0, to_bbs = 0;
  std::string to_real_name;
  std::string text;
  bool lost = false;  // its copy toward the recipient was lost by the mailer
  int tournament = 1;  // the sender's tournament when it was written (news of one never lands in another)
};

// The processors this process may run on.
int available_cpus();

class League {
 public:
  explicit League(Options options);
  ~League();
  League(const League&) = delete;
  League& operator=(const League&) = delete;

  // Plays the script and runs days until every BBS agrees with the home BBSs
  // and nothing is left with the mailer, or `give_up_after` days after the
  // last change.  Calls `each_day` after every day.
  Result run(const std::function<void(const DayReport&)>& each_day = {});

  // The differences between every BBS's PLAYER.DAT and the players' home
  // records (a player missing, extra, or with other wealth or days).
  std::vector<std::string> player_differences() const;
  // The differences between every mailbox and the messages the script sent
  // (missing, twice, or unexpected), lost copies allowed for.
  std::vector<std::string> mailbox_differences() const;

  const std::string& root() const { return root_; }
  std::string dir(int number) const;  // ends in "/"
  int parent(int number) const;       // the BBS that serves it; 0 for BBS 1
  const std::vector<SentMessage>& messages() const { return sent_; }

 private:
  struct Held {
    int release_day;
    int to;
    std::string file;  // in the mailer's holding directory
    std::string name;
  };

  void make_directories();
  std::string interbbs_text() const;
  bool is_hub(int number) const;
  void play(int day, int* joins_refused);
  void write_message(int from, int day);
  void run_slot(int slot, DayReport* report);
  void run_jobs(const std::vector<int>& numbers, const char* mode, DayReport* report);
  int carry_mail(DayReport* report);
  void deliver(int to, const std::string& from_path, const std::string& name, bool keep_source);
  void release_held(int day, DayReport* report);
  void note_lost_messages(int from, int to, const std::string& package);
  bool on_far_side(int from, int to, int target) const;
  int agreement() const;  // the number of BBSs that disagree
  bool mailer_idle() const;
  void collect_archiver_times(int number, BbsDay* day);
  void keep_packages_for_floor(int number);
  void measure_floor(int number, BbsDay* day);

  Options options_;
  std::string root_;
  std::string program_;
  std::string shim_dir_;
  std::vector<int> slot_of_;  // [number]
  std::vector<int> parent_;   // [number]
  std::vector<Held> held_;
  std::vector<SentMessage> sent_;
  std::mt19937 script_rng_;
  std::mt19937 mail_rng_;
  int day_ = 0;
  int held_serial_ = 0;
  int message_serial_ = 0;
  int floor_serial_ = 0;
};

}  // namespace league_sim
