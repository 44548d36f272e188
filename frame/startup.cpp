// Start-up and the run modes.
#include "frame/startup.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/play_games.h"
#include "frame/broadcast_dialogue.h"
#include "frame/call_log.h"
#include "frame/config_editor.h"
#include "frame/keygen.h"
#include "frame/kit_report.h"
#include "frame/player_deletion.h"
#include "frame/reset_dialogue.h"
#include "frame/run_state.h"
#include "doorkit/door_kit.h"
#include "core/game_config.h"
#include "core/text.h"
#include "frame/login.h"
#include "frame/main_menu.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "league/league_jobs.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "records/tournament_end.h"

StartupPaths run_paths;

namespace {

struct ModeWord {
  const char* word;
  RunMode mode;
};

// The fixed order of the test: the first word that matches wins.  KEYGEN,
// the league signing key, and LEAGUE, the league table, come after the
// classic words.
constexpr ModeWord kModeWords[] = {
    {"CONFIG", RunMode::Config},     {"ROUTE", RunMode::Route},       {"BULLETINS", RunMode::Bulletins},
    {"INBOUND", RunMode::Inbound},   {"OUTBOUND", RunMode::Outbound}, {"SENDALL", RunMode::Sendall},
    {"MAINTAIN", RunMode::Maintain}, {"RESET", RunMode::Reset},       {"DELETE", RunMode::Delete},
    {"KEYGEN", RunMode::Keygen},     {"LEAGUE", RunMode::League},
};

// True for the kit's options that take a value (-N 1, -D path, -H fd),
// with either introducer.
bool takes_value(const std::string& arg) {
  if (arg.size() != 2 || (arg[0] != '-' && arg[0] != '/')) return false;
  char c = upper(arg[1]);
  return c == 'N' || c == 'D' || c == 'H';
}

// The command line as one upper-case text, without the values of the kit's
// options: a drop-file path such as /bbs/reset/node1/DOOR32.SYS must not
// select a sysop job (a tournament reset at every call).
std::string upper_command_line(const Arguments& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i && takes_value(args[i - 1])) continue;
    if (args[i].size() > 2 && (args[i][0] == '-' || args[i][0] == '/') && takes_value(args[i].substr(0, 2)))
      continue;  // -Dpath written in one word
    if (!line.empty()) line += ' ';
    line += args[i];
  }
  return upper(line);
}

constexpr const char* kStatuslineHelp = "F1 User information   F10 Status line off";

void print_dos_usage() {
  std::printf("The required command line parameters are:\n\n");
  std::printf("  1 - Node Number (-N x), CONFIG, INBOUND, MAINTAIN, ROUTE\n");
  std::printf("           SENDALL, RESET, BULLETINS, OUTBOUND, DELETE, KEYGEN or LEAGUE\n");
  std::printf("  2 - Must be BINKLEY if you are using Binkley\n");
  std::printf("Optional command line parameters are:\n");
  std::printf("  -L - Run in Local mode\n");
  std::printf("  -D - Specifiy dropfile path if different from %s.CFG\n", game_identity.base_name);
  std::printf("  -? - View all other optional parameters\n\n");
  std::fflush(stdout);
}

// The sysop jobs, as -? lists them before the kit's own options.
constexpr const char* kJobHelp[][2] = {
    {"CONFIG", "edit the settings (QEL_ZR.CFG)"},
    {"ROUTE", "write the routing bulletins (BBSTIMES)"},
    {"BULLETINS", "write the top-15 bulletins"},
    {"INBOUND", "take in the league packages that have come"},
    {"OUTBOUND", "send the league messages waiting in OUT"},
    {"SENDALL", "send a message to the other sysops of the league"},
    {"MAINTAIN", "run the daily maintenance now (the day moves on)"},
    {"RESET", "reset the tournament (the whole league's, at the coordinator)"},
    {"DELETE", "delete players"},
    {"KEYGEN", "make this BBS's league signing key (QEL_ZR.KEY); KEYGEN NEXT makes the next"},
    {"", "key beside it (QEL_ZR.NXT), KEYGEN SWITCH signs with the next key from then on"},
    {"LEAGUE", "show the league table: who is late, refused, unsigned (LEAGUE.HTM)"},
};

bool asks_for_help(const Arguments& args) {
  for (const std::string& a : args)
    if (a == "-?" || a == "/?") return true;
  return false;
}

// The title, the sysop jobs, then the kit's option list, which ends the
// program with exit code 1.  The kit is given no title of its own to print.
[[noreturn]] void print_help(BuildRules rules, const char* argv0) {
  std::printf("%s\n%s\n\n", game_identity.title, game_identity.version_text);
  std::printf("Sysop jobs (%s):\n", rules == BuildRules::Dos ? "the first argument, any case"
                                                             : "a word anywhere on the command line, any case");
  for (const auto& job : kJobHelp) std::printf("  %-10s %s\n", job[0], job[1]);
  std::printf("  BINKLEY    %s\n\n", rules == BuildRules::Dos ? "as the second argument: name packages for Binkley"
                                                               : "with a job: name packages for Binkley");
  std::fflush(stdout);
  od_control.program_name.clear();
  od_control.version_text.clear();
  char help[] = "/?";
  char* help_argv[] = {const_cast<char*>(argv0), help, nullptr};
  od_parse_cmd_line(2, help_argv);
  std::exit(1);  // the kit's list ends the program itself
}

void make_sub_directories() {
  for (const char* name : {"IN", "OUT", "OUTBOUND"}) {
    std::string path = game_path(name);
    if (!plat::is_directory(path)) plat::make_directory(path);
  }
}

// True when the name typed at the local prompt is empty or at most fifteen
// blanks: compared without regard to case, it does not sort above them.
bool local_name_is_blank(const char* name) {
  return strcasecmp(name, "               ") <= 0;
}

void run_day_check() { daily_maintenance_if_due(run_job(), nullptr); }

// KEYGEN's steps of a key change: a word NEXT or SWITCH among the arguments.
enum class KeygenStep { Make, Next, Switch };
KeygenStep keygen_step = KeygenStep::Make;

KeygenStep keygen_step_of(const Arguments& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (i && takes_value(args[i - 1])) continue;
    if (strcasecmp(args[i].c_str(), "NEXT") == 0) return KeygenStep::Next;
    if (strcasecmp(args[i].c_str(), "SWITCH") == 0) return KeygenStep::Switch;
  }
  return KeygenStep::Make;
}

void batch_prefix(RunMode mode) {
  od_control.force_local = true;
  od_control.local_mode = true;
  start_door_kit(0);
  load_run_league();
  od_control.clear_on_exit = (mode == RunMode::Sendall);
}

// The job of `mode`, after the batch prefix; false when a job outside the
// league's left something unwritten (the league's jobs note theirs).
bool run_sysop_job(RunMode mode) {
  switch (mode) {
    case RunMode::Route:
      run_day_check();
      make_routing_bulletins(run_job());
      od_log_write("Creating routing report");
      return true;
    case RunMode::Bulletins:
      run_day_check();
      make_top15_bulletins(run_job(), 0);
      od_log_write("Creating top 15 bulletins");
      return true;
    case RunMode::Inbound:
      run_day_check();
      od_log_write("Receiving inbound information");
      process_inbound(run_job());
      return true;
    case RunMode::Outbound:
      run_day_check();
      od_log_write("Sending Outbound information");
      make_outbound_packages(run_job(), 0);
      return true;
    case RunMode::Sendall:
      broadcast_dialogue(run_job());
      return true;
    case RunMode::Maintain:
      od_log_write("Running Maintenance");
      daily_maintenance(run_job());
      return true;
    case RunMode::Reset:
      run_day_check();
      reset_dialogue(run_job());
      return true;
    case RunMode::Delete:
      return delete_players(od_terminal());
    case RunMode::Keygen:
      if (keygen_step == KeygenStep::Next) return make_next_league_key(run_site(), run_job().report);
      if (keygen_step == KeygenStep::Switch) return switch_league_key(run_site(), run_job().report);
      return make_league_key(run_site(), run_job().report);
    case RunMode::League:
      show_league_health(run_job());  // a report: the day is not moved for it
      return true;
    default:
      return true;
  }
}

}  // namespace

// Work a job left undone for a local reason (a full disk, a file that
// could not be written, a lock file it may not use) ends it as a failure,
// so that the sysop's scripts and cron's mail see it.
void run_batch_mode(RunMode mode) {
  batch_prefix(mode);
  bool done = run_sysop_job(mode);
  od_exit(done && !run_job().report.failed() ? 0 : 1);
}

namespace {

[[noreturn]] void run_config_mode() {
  bool saved = config_editor();
  od_log_write("Configuring Program");
  od_exit(saved ? 0 : 1);
}

void local_name_prompt() {
  od_clr_scr();
  od_printf("\n\r\n\r`cyan`Running `bright cyan`%s`cyan` in LOCAL mode.\n\r\n\r", game_identity.title);
  od_printf("`cyan`Please enter your name: `bright cyan`");
  od_input_str(od_control.user_name, 35, 32, 127);
  if (local_name_is_blank(od_control.user_name)) od_exit(0);
}

[[noreturn]] void run_door() {
  start_door_kit(1);
  load_run_league();
  if (od_control.local_mode) local_name_prompt();
  daily_maintenance_if_due(run_job(), "Please wait, doing daily maintenance...\n\r");
  log_in_caller();
  log_call_start();
  write_online_file();
  const OdTerminal terminal = od_terminal();
  read_messages(run_site(), terminal, caller_record);
  answer_back_check();
  main_menu(terminal);
  od_exit(0);
}

}  // namespace

RunMode select_run_mode(BuildRules rules, const Arguments& args) {
  if (rules == BuildRules::Windows) {
    std::string line = upper_command_line(args);
    for (const ModeWord& m : kModeWords)
      if (line.find(m.word) != std::string::npos) return m.mode;
    return RunMode::Door;
  }
  if (args.empty()) return RunMode::Door;
  for (const ModeWord& m : kModeWords)
    if (strcasecmp(args[0].c_str(), m.word) == 0) return m.mode;
  return RunMode::Door;
}

bool binkley_requested(BuildRules rules, const Arguments& args) {
  if (rules == BuildRules::Windows) return upper_command_line(args).find("BINKLEY") != std::string::npos;
  return args.size() >= 2 && strcasecmp(args[1].c_str(), "binkley") == 0;
}

const char* run_mode_name(RunMode mode) {
  for (const ModeWord& m : kModeWords)
    if (m.mode == mode) return m.word;
  return "DOOR";
}

StartupPaths startup_paths(BuildRules rules, const char* argv0) {
  StartupPaths p;
  if (rules == BuildRules::Windows) {
    p.game_dir = "./";
    p.config_file = "QEL_ZR.CFG";
    p.log_prefix = "QEL";
  } else {
    p.game_dir = plat::program_directory(argv0);
    if (p.game_dir.empty()) p.game_dir = "./";
    p.config_file = p.game_dir + "QEL_ZR.CFG";
    p.log_prefix = p.game_dir + "QEL";
  }
  return p;
}

std::string log_file_name(const StartupPaths& paths, int node) {
  return paths.log_prefix + std::to_string(node) + ".LOG";
}

void start_door_kit(int door_run) {
  (void)door_run;
  free_player_directory();
  od_control.config_key_handler = [](const char* keyword, const char* value) {
    game_config_key(run_site().config, keyword, value);
  };
  od_control.before_exit = before_exit;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  int node_before = od_control.node;
  od_init();
  // A node named only by the drop file is known from here on: the log is
  // that node's too (QEL2.LOG, not QEL0.LOG).
  if (od_control.node != node_before && !od_control.log_file.empty())
    od_control.log_file = log_file_name(run_paths, od_control.node);
  od_control.statusline_help = kStatuslineHelp;
  static const unsigned char kBox[8] = {218, 196, 183, 179, 212, 188, 205, 186};
  std::memcpy(od_control.box_chars, kBox, sizeof kBox);
  od_clr_scr();
  od_printf("`bright white`%s\n\r", game_identity.title);
  pause_ms(1000);
  player_loaded = false;
}

namespace {

[[noreturn]] void end_run_as_failure() { od_exit(1); }

}  // namespace

void hand_down_failure_reactions() {
  on_player_file_unopenable(end_run_as_failure);
  speak_through(kit_report());
}

int zarlo_main(BuildRules rules, int argc, char** argv) {
  hand_down_failure_reactions();
  build_rules = rules;
  od_control.program_name = game_identity.title;
  od_control.version_text = game_identity.version_text;
  run_job().program_name = od_control.program_name;

  StartupPaths paths = startup_paths(rules, argc > 0 ? argv[0] : nullptr);
  run_paths = paths;
  game_dir = paths.game_dir;
  od_control.config_file = paths.config_file;

  Arguments args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  if (asks_for_help(args)) print_help(rules, argc > 0 ? argv[0] : "");
  od_parse_cmd_line(argc, argv);
  od_control.log_file = log_file_name(paths, od_control.node);

  make_sub_directories();
  plat::remove_file(game_path("FROMBBS.DAT"));

  if (args.empty()) {
    if (rules == BuildRules::Dos) {
      print_dos_usage();
      return 1;
    }
    print_help(rules, argc > 0 ? argv[0] : "");  // exit code 1
  }
  run_job().binkley_names = binkley_requested(rules, args);

  RunMode mode = select_run_mode(rules, args);
  if (mode == RunMode::Keygen) keygen_step = keygen_step_of(args);
  if (mode == RunMode::Config) run_config_mode();
  if (mode != RunMode::Door) run_batch_mode(mode);
  run_door();
}
