/*
 * Builds the data the benchmarks run on, starts the real programs on it and collects the verdicts.
 * A LeagueFixture writes one directory for each BBS, has the members from BBS 2 up pack their
 * players with a real maintenance run, and copies the packages to BBS 1; run_maintenance then
 * times a job there with the archiver shims first in PATH. Verdicts gather in one process-wide
 * list, so summary() belongs after the last report(). Random data is seeded from fixed numbers,
 * counts or BBS numbers, so repeated runs work on the same players. The last part counts the bytes
 * that drawing the board sends.
 */
#include "bench/bench_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "bench/league_sim.h"
#include "board/board_display.h"
#include "board/board_rules.h"
#include "board/board_seams.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "league/package_history.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "screens/screen_files.h"

namespace bench {

namespace {

struct Verdict {
  std::string group, figure, target;
  bool holds;
};
std::vector<Verdict> verdicts;
// Volatile, so the store in keep() has to be made and the value handed to it has to be computed.
volatile size_t sink;

// An unset or empty TMPDIR falls back to /tmp. Callers append file names straight to the result.
std::string temp_root(const char* prefix) {
  const char* tmp = getenv("TMPDIR");
  std::string parent = tmp && *tmp ? tmp : "/tmp";
  if (parent.back() != '/') parent += '/';
  return plat::make_temp_directory(parent, prefix);
}

// The draws from rng come in a fixed order, wealth before games won, so one seed gives the same
// players again; an added draw changes every player after it.
PlayerRecord make_player(std::mt19937& rng, int n, int home) {
  PlayerRecord r;
  snprintf(r.handle, sizeof r.handle, "Player %d", n);
  snprintf(r.real_name, sizeof r.real_name, "Real Name %d of BBS %d", n, home);
  r.home_bbs = static_cast<int16_t>(home);
  // The middle day: write_incoming_players sets 1 for older news and 4 for newer.
  r.last_day = 3;
  // Many equal values, and some above 2^31, as a long tournament gives.
  r.wealth = (rng() % 4 == 0) ? 100u * (rng() % 50) : static_cast<uint32_t>(rng());
  // Only 16 bits are kept: number 40000 becomes -25536. LeagueFixture passes numbers that large
  // and sets the accounts again from the plain index.
  r.account = static_cast<int16_t>(n);
  r.games_won = static_cast<int16_t>(rng() % 40);
  return r;
}

// Runs the real program in `dir` with `args`, PATH starting with `path_front`.
// QEL_ZR32 (the Windows rules) plays in the working directory; QEL_ZR (the
// DOS rules) in its own, so it is started as a link in `dir`, and its mode
// word must come first.
int run_program(const std::string& dir, const std::vector<std::string>& args, const std::string& path_front,
                Program program = Program::Windows) {
  std::string exe = std::string(ZR_BUILD_DIR) + "/QEL_ZR32";
  std::vector<std::string> in_order = args;
  if (program == Program::Dos) {
    exe = dir + "QEL_ZR";
    // The link is made on the first run in a directory and found again by the later ones.
    if (!plat::is_symlink(exe) && symlink((std::string(ZR_BUILD_DIR) + "/QEL_ZR").c_str(), exe.c_str()) != 0)
      std::perror("QEL_ZR link");
    // "-N 1 MAINTAIN" under the Windows rules is "MAINTAIN -N 1" under the DOS rules.
    if (!in_order.empty()) std::rotate(in_order.begin(), in_order.end() - 1, in_order.end());
  }
  // Everything up to execv happens in the child, so the parent keeps its own working directory,
  // PATH and standard streams.
  pid_t pid = fork();
  if (pid == 0) {
    // 126 and 127 tell a failed chdir from a failed exec; _exit leaves without running the
    // parent's exit handlers or flushing its copied buffers.
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::string path = path_front + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    // A prompt then meets end of file instead of waiting for a key, and the program's screens stay
    // out of the report.
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    // The pointers borrow from exe and in_order, which stay unchanged until execv; the closing
    // null marks the end of the list.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const auto& a : in_order) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal gives -1, so it cannot pass for a clean exit of 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

void write_records(const std::string& path, const std::vector<PlayerRecord>& records) {
  std::vector<uint8_t> bytes(records.size() * PLAYER_RECORD_SIZE);
  for (size_t i = 0; i < records.size(); ++i) encode_player_record(records[i], &bytes[i * PLAYER_RECORD_SIZE]);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<PlayerRecord> read_records(const std::string& path) {
  std::vector<PlayerRecord> records;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened reads as no records.
  if (!f) return records;
  uint8_t buf[PLAYER_RECORD_SIZE];
  // Only whole records are taken; a shorter tail ends the loop and is dropped.
  while (std::fread(buf, 1, sizeof buf, f) == sizeof buf) {
    records.emplace_back();
    decode_player_record(buf, &records.back());
  }
  std::fclose(f);
  return records;
}

void keep(size_t value) { sink = value; }

void report(const char* group, const std::string& figure, const char* target, bool holds) {
  verdicts.push_back({group, figure, target, holds});
  std::printf("%-12s %s\n%-12s   target: %s -- %s\n", group, figure.c_str(), "", target,
              holds ? "HOLDS" : "MISSED");
  // Text still in the buffer would be inherited by the next fork in run_program, where reopening
  // stdout would print it a second time.
  std::fflush(stdout);
}

int summary() {
  int missed = 0;
  for (const Verdict& v : verdicts) missed += v.holds ? 0 : 1;
  std::printf("\n%zu figures, %d targets missed\n", verdicts.size(), missed);
  // One missed target or ten give the same 1, which suits an exit status.
  return missed ? 1 : 0;
}

void quiet_kit() {
  od_test_begin(false);
  od_control.before_exit = nullptr;
}

GameDirectory::GameDirectory() {
  path = temp_root("zr-bench-");
  for (const char* sub : {"IN", "OUT", "OUTBOUND"}) plat::make_directory(path + sub);
  // game_dir is shared by the whole process: it names the directory built last.
  game_dir = path;
  write_file(path + "QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
  for (const char* art : {"QEL_ANS.ART", "QEL_ASC.ART"})
    league_sim::must(plat::copy_file(std::string(ZR_BUILD_DIR) + "/" + art, path + art, true), std::string("copy ") + art);
}

GameDirectory::~GameDirectory() { plat::remove_tree(path); }

void write_player_file(const std::string& path, int count, int bbs_count, int first_bbs) {
  std::mt19937 rng(12345 + count);
  std::vector<PlayerRecord> records;
  for (int n = 0; n < count; ++n) {
    // The homes go round in turn: with 3 BBSs from 1 up, players 0 to 3 get 1, 2, 3 and 1.
    // bbs_count must be at least 1.
    records.push_back(make_player(rng, n, first_bbs + n % bbs_count));
    // Hits players 13, 110, 207 and so on, the records write_incoming_players passes over.
    if (n % 97 == 13) std::strcpy(records.back().handle, "Deleted");
  }
  write_records(path, records);
}

void write_incoming_players(const std::string& path, const std::string& local_players, int count) {
  std::vector<PlayerRecord> local = read_records(local_players);
  std::mt19937 rng(777 + count);
  std::vector<PlayerRecord> incoming;
  for (int n = 0; n < count; ++n) {
    // Even n takes local player n / 2; odd n, a deleted player or the end of the local list gives
    // a new one. So n = 26 looks at player 13, finds it deleted and makes player 100026 instead.
    if (n % 2 == 0 && n / 2 < static_cast<int>(local.size()) &&
        std::strcmp(local[n / 2].handle, "Deleted") != 0) {
      PlayerRecord r = local[n / 2];
      // Among the even numbers, 0, 6, 12 and so on are multiples of 3, which makes a third of the
      // known players older than their local day 3.
      r.last_day = (n % 3 == 0) ? 1 : 4;  // older news is ignored
      r.wealth += 25;
      incoming.push_back(r);
    } else {
      // Numbers from 100000 up keep the new handles apart from those of a local file numbered from
      // 0.
      incoming.push_back(make_player(rng, 100000 + n, 2));
    }
  }
  write_records(path, incoming);
}

void read_and_rewrite(const std::string& incoming, const std::string& player_file) {
  std::vector<PlayerRecord> in = read_records(incoming);
  std::vector<PlayerRecord> local = read_records(player_file);
  keep(in.size());
  // The copy is written beside the original, so the player file itself is unchanged for the next
  // timing.
  std::string copy = player_file + ".floor";
  write_records(copy, local);
  plat::remove_file(copy);
}

// Follows the four parts of the attribute through the bytes and compares them before and after
// each sequence. After ESC[1;33m, a second ESC[33m changes nothing and counts as repeated, while
// ESC[40m still counts as a change because the background was unknown.
WireCheck check_colour_sequences(const std::string& bytes) {
  WireCheck check;
  // The terminal's attribute is unknown before the first sequence, so the
  // first one never counts as a repeat.
  int fg = -1, bg = -1, bright = -1, blink = -1;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
    // Cursor moves and other sequences end in another letter and are not counted; neither is one
    // cut off by the end of the bytes.
    if (end >= bytes.size() || bytes[end] != 'm') continue;
    std::string params = bytes.substr(i + 2, end - i - 2);
    int before[4] = {fg, bg, bright, blink};
    // ESC[m without parameters means the same as ESC[0m, a reset.
    std::stringstream ss(params.empty() ? "0" : params);
    std::string p;
    while (std::getline(ss, p, ';')) {
      int v = p.empty() ? 0 : std::stoi(p);
      if (v == 0) fg = 7, bg = 0, bright = 0, blink = 0;
      else if (v == 1) bright = 1;
      else if (v == 5) blink = 1;
      else if (v >= 30 && v <= 37) fg = v - 30;
      else if (v >= 40 && v <= 47) bg = v - 40;
    }
    int after[4] = {fg, bg, bright, blink};
    ++check.sequences;
    if (std::memcmp(before, after, sizeof before) == 0) ++check.repeated;
    // Stands on the closing m, so the loop goes on with the byte after it.
    i = end;
  }
  return check;
}

// The directories must all exist before the packing starts, since the second loop copies each
// member's packages into BBS 1's inbound directory.
LeagueFixture::LeagueFixture(int bbss, int players, bool bundled) : bbss_(bbss) {
  root_ = temp_root("zr-league-bench-");
  std::string nodes = "Use_Wagon_Wheel TRUE\nCheck_For_Dupes TRUE\nLength 30\nMax_Games 5\n";
  if (bundled) nodes += "BundleForwards TRUE\n";
  for (int k = 1; k <= bbss; ++k) {
    nodes += "LinkWith 1:100/" + std::to_string(k) + "\nLinkNumber " + std::to_string(k) + "\nLinkName Bench BBS " +
             std::to_string(k) + "\n";
  }
  for (int k = 1; k <= bbss; ++k) {
    std::string dir = root_ + "bbs" + std::to_string(k) + "/";
    plat::make_directory(dir);
    for (const char* sub : {"IN", "OUT", "OUTBOUND", "netmail", "inbound"}) plat::make_directory(dir + sub);
    // This message is why fill_hub_netmail numbers from 2 and why hub_netmail_count gives 1 before
    // anything is added.
    write_file(dir + "netmail/1.msg", "");
    write_file(dir + "QEL_ZR.CFG", "SysopName Bench\nSystemName Bench BBS " + std::to_string(k) +
                                       "\nZarloReserved 0\nBBSDir ./\nMaxGames 5\nLength 30\nLeague ZL\n"
                                       "ThisBBSAddress 1:100/" + std::to_string(k) + "\nNetMailDir " + dir +
                                       "netmail/\n;DisableLogging\nCrash No\nHold No\nEraseOnSend No\n"
                                       "InboundDir " + dir + "inbound/\nTotalNodes 1\n");
    write_file(dir + "INTERBBS.CFG", nodes);
    write_file(dir + "QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n");
    // Seeded by the BBS number: the members differ from each other but are the same in every run.
    std::mt19937 rng(k);
    std::vector<PlayerRecord> records;
    // Ten thousand numbers for each BBS keep the handles distinct across the league: the third
    // player of BBS 2 is Player 20002. This holds up to 10,000 players a BBS.
    for (int n = 0; n < players; ++n) records.push_back(make_player(rng, k * 10000 + n, k));
    for (int n = 0; n < players; ++n) records[n].account = static_cast<int16_t>(n);
    write_records(dir + "PLAYER.DAT", records);
  }
  // Every member packs its players for the hub; the packages wait in the hub's inbound.
  std::string hub_inbound = root_ + "bbs1/inbound/";
  for (int k = 2; k <= bbss; ++k) {
    std::string dir = root_ + "bbs" + std::to_string(k) + "/";
    // No shims in this PATH, so the packing leaves no archiver times behind.
    run_program(dir, {"-N", "1", "MAINTAIN"}, "/usr/bin");
    // Two members may name their packages alike; a mailer keeps both.
    for (const std::string& name : plat::list_directory(dir + "OUTBOUND/", "*", true)) {
      // On a clash the eighth character is replaced by A, then B, up to Z: PACKAGE1.ZIP becomes
      // PACKAGEA.ZIP. A clashing name needs at least eight characters, as substr(8) throws on a
      // shorter one.
      std::string to = name;
      for (char c = 'A'; plat::file_exists(hub_inbound + to) && c <= 'Z'; ++c) to = name.substr(0, 7) + c + name.substr(8);
      league_sim::must(plat::copy_file(dir + "OUTBOUND/" + name, hub_inbound + to, false), "copy " + name);
    }
  }
}

// ZR_BENCH_KEEP=1 keeps the league's directories for a look afterwards.
LeagueFixture::~LeagueFixture() {
  // An empty value or 0 counts as not set, and the tree is removed.
  const char* keep = std::getenv("ZR_BENCH_KEEP");
  if (keep && *keep && std::strcmp(keep, "0") != 0) std::fprintf(stderr, "kept %s\n", root_.c_str());
  else plat::remove_tree(root_);
}

namespace {

// Both paths must end in "/", because names are appended to them directly; subdirectories are
// copied by recursion.
void copy_tree(const std::string& from, const std::string& to) {
  plat::make_directory(to);
  for (const std::string& name : plat::list_directory(from, "*", false)) {
    if (plat::is_directory(from + name)) copy_tree(from + name + "/", to + name + "/");
    else league_sim::must(plat::copy_file(from + name, to + name, true), "copy " + from + name);
  }
}

}  // namespace

void LeagueFixture::snapshot() {
  // Without this, files of an earlier snapshot that the hub no longer has would come back with
  // restore().
  plat::remove_tree(root_ + "snapshot");
  copy_tree(hub_dir(), root_ + "snapshot/");
}

// Needs an earlier snapshot(), since the hub's directory is moved away before the kept copy is put
// in its place.
void LeagueFixture::restore() {
  // The last run's tree is moved aside, not removed, until the fixture ends:
  // a file system that has just freed thousands of files makes the next
  // ones it creates slower (ext4 passes over recently freed inodes), which
  // would be the benchmark's cost, not the job's.
  std::string aside = root_ + "aside/";
  plat::make_directory(aside);
  // The counter gives each tree a name of its own, aside/1, aside/2 and so on. If the move fails,
  // the tree is removed, so that no file of the last run mixes with the copy.
  if (!plat::rename_file(hub_dir(), aside + std::to_string(++restores_))) plat::remove_tree(hub_dir());
  copy_tree(root_ + "snapshot/", hub_dir());
  // On the disk before the job runs: its forced writes are to write its
  // own files, not the copy just made of the hub.
  sync();
}

void write_year_of_history(const std::string& path, int members, int per_day) {
  std::string bytes;
  int64_t now = plat::now_seconds();
  std::mt19937_64 rng(4242);
  // Days 365 down to 0 make 366 of them, oldest first: 20 members with 2 packages a day give 366 x
  // 20 x 2 = 14,640 records.
  for (int day = 365; day >= 0; --day) {
    for (int m = 2; m <= members + 1; ++m) {
      for (int k = 0; k < per_day; ++k) {
        HistoryRecord r;
        r.mark.maker = static_cast<int16_t>(m);
        // All of them before the packages waiting now, as a year before today is.
        r.mark.created = static_cast<int32_t>(now - (day + 1) * 86400 - k * 3600);
        r.mark.hash = rng();
        // Only the first package of a member's day is marked as carrying players.
        r.mark.carried_players = k == 0;
        // Taken ten minutes after it was made.
        r.taken = static_cast<int32_t>(r.mark.created + 600);
        uint8_t b[HISTORY_RECORD_SIZE];
        encode_history_record(r, b);
        bytes.append(reinterpret_cast<char*>(b), sizeof b);
      }
    }
  }
  write_file(path, bytes);
}

void LeagueFixture::fill_hub_netmail(int count) {
  std::string netmail = root_ + "bbs1/netmail/";
  // A stored message's header and a short text, as a mailer leaves them.
  std::string message(190, '\0');
  // 190 header bytes, 11 of text and the closing zero make a file of 202 bytes.
  message += "left behind";
  message += '\0';
  // A count of 3 writes 2.msg, 3.msg and 4.msg, next to the 1.msg of the constructor.
  for (int n = 2; n < count + 2; ++n) write_file(netmail + std::to_string(n) + ".msg", message);
}

// Replaces the hub's own player file only; the packages already waiting keep the players they were
// made with. Call it before run_maintenance.
void LeagueFixture::hub_players(int count) { write_player_file(root_ + "bbs1/PLAYER.DAT", count, 1, 1); }

size_t LeagueFixture::hub_netmail_count() const {
  return plat::list_directory(root_ + "bbs1/netmail/", "*.msg", true).size();
}

MaintenanceTiming LeagueFixture::run_maintenance(const char* mode, Program program) {
  MaintenanceTiming t;
  std::string shims = root_ + "shims/";
  plat::make_directory(shims);
  // Each archiver run leaves an empty file named by its start, end, tool and
  // archive: the unpacker runs under a file-size limit, so the clock can
  // write no bytes.
  std::string times = root_ + "archiver-times/";
  // Times of an earlier run would otherwise be added to this one.
  plat::remove_tree(times);
  plat::make_directory(times);
  std::string clock = std::string(ZR_BUILD_DIR) + "/zarlo_archiver_clock";
  // One clock program stands behind both names, and the job finds it before the real archivers
  // because shims comes first in its PATH.
  for (const char* tool : {"zip", "unzip"}) {
    std::string shim = shims + tool;
    if (!plat::is_symlink(shim) && symlink(clock.c_str(), shim.c_str()) != 0) std::perror("archiver clock");
  }
  // The job inherits this through fork; it is unset again afterwards so that programs started
  // later do not see it.
  setenv("ZR_ARCHIVER_TIMES", times.c_str(), 1);
  std::string hub = root_ + "bbs1/";
  // The total covers starting the program and waiting for it, archiver runs included.
  t.total = seconds([&] { t.exit_code = run_program(hub, {"-N", "1", mode}, shims, program); });
  unsetenv("ZR_ARCHIVER_TIMES");
  for (const std::string& name : plat::list_directory(times, "*", true)) {
    long long start = 0, end = 0;
    int pid = 0, used = 0;
    // A name such as 1000000000-3500000000-42-zip-A.ZIP gives start, end and process number, and
    // used points past the third dash. %n does not count as a conversion, so 3 is a full match;
    // other names are skipped.
    if (std::sscanf(name.c_str(), "%lld-%lld-%d-%n", &start, &end, &pid, &used) < 3 || end < start) continue;
    ArchiverRun run;
    // The clock counts nanoseconds: the example above lasted 2.5 seconds.
    run.seconds = (end - start) / 1e9;
    std::string rest = used > 0 ? name.substr(static_cast<size_t>(used)) : "";
    // Split at the first dash, so an archive name may hold dashes itself.
    size_t dash = rest.find('-');
    run.tool = rest.substr(0, dash);
    if (dash != std::string::npos) run.archive = rest.substr(dash + 1);
    t.archiver += run.seconds;
    ++t.archiver_runs;
    t.runs.push_back(run);
  }
  return t;
}

}  // namespace bench

namespace bench {

namespace {

// A game well under way: pieces in the start areas, on the track, at home.
PlayerRecord game_in_progress() {
  PlayerRecord player;
  std::strcpy(player.handle, "Wire");
  player.colour = 2;
  player.game_saved = 1;
  const uint8_t places[4][4] = {
      {255, 255, 3, 17}, {255, 22, 30, 49}, {28, 40, 255, 50}, {255, 255, 255, 7}};
  // Copies all 16 bytes in one go, so the board must be laid out as four rows of four bytes, one
  // row for each colour.
  std::memcpy(player.board, places, sizeof places);
  return player;
}

}  // namespace

// Takes the size of the bare art first, then draws a whole board and makes one move, collecting
// the output after each step so that each count covers its own bytes.
void bench_board_wire() {
  od_test_begin(true);
  od_control.before_exit = nullptr;
  set_board_positions();
  show_screen(od_terminal(), "ZARLOBD");
  size_t art = od_test_take_output().size();

  // Starts the test link afresh, so the board is drawn without anything left from showing the art.
  od_test_begin(true);
  od_control.before_exit = nullptr;
  PlayerRecord player = game_in_progress();
  draw_board(player);
  std::string board = od_test_take_output();
  WireCheck check = check_colour_sequences(board);
  // An art of 2,000 bytes with 16 pieces would allow 1.15 x 2,160 = 2,484 bytes.
  double budget = 1.15 * (art + 10.0 * BOARD_COLOURS * BOARD_PIECES);
  char figure[240];
  // A byte takes ten bits on a serial line, with its start and stop bits: 2,400 bytes need 10
  // seconds at 2400 bps.
  snprintf(figure, sizeof figure,
           "board draw of a game in progress: %zu bytes (art %zu), %.2f s at 2400 bps, %.3f s at 33600 bps",
           board.size(), art, board.size() * 10 / 2400.0, board.size() * 10 / 33600.0);
  report("wire", figure, "at most 1.15 x (art + 10 bytes a piece)", board.size() <= budget);
  snprintf(figure, sizeof figure, "board draw: %d colour sequences, %d repeat the attribute in force", check.sequences,
           check.repeated);
  report("wire", figure, "no repeated colour sequence", check.repeated == 0);

  // One computer turn: yellow's piece on square 7 moves four steps.
  board_seams.pause = [](int) {};
  // Discards what is pending, so that the next take holds the move alone.
  od_test_take_output();
  // Index 3 is the last row of game_in_progress, the one with the 7, and 4 is the number of steps.
  computer_move(player, 3, 4);
  std::string turn = od_test_take_output();
  // The seam is shared by the process, so the empty pause must not outlast this move.
  board_seams.pause = nullptr;
  WireCheck turn_check = check_colour_sequences(turn);
  snprintf(figure, sizeof figure, "a computer turn moving a piece four steps: %zu bytes, %.2f s at 2400 bps, %.3f s at 33600 bps",
           turn.size(), turn.size() * 10 / 2400.0, turn.size() * 10 / 33600.0);
  // A plain figure without a target, so it cannot count as missed.
  report("wire", figure, "reported", true);
  snprintf(figure, sizeof figure, "computer turn: %d colour sequences, %d repeat the attribute in force",
           turn_check.sequences, turn_check.repeated);
  report("wire", figure, "no repeated colour sequence", turn_check.repeated == 0);
  od_test_end();
}

}  // namespace bench
