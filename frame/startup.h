// The program's entry and spine: identity, paths, the command line, the run
// selection and the door run.
#pragma once

#include <string>
#include <vector>

#include "core/game.h"

enum class RunMode { Door, Config, Route, Bulletins, Inbound, Outbound, Sendall, Maintain, Reset, Delete, Keygen, League };

// The command line without the program's own path (argv[1] on).
using Arguments = std::vector<std::string>;

// The run the command line selects.  The mode words are tested in a fixed
// order and the first that matches wins: DOS rules compare the first argument
// as a whole, any case; Windows rules look for the word anywhere in the
// upper-cased command line.
RunMode select_run_mode(BuildRules rules, const Arguments& args);
bool binkley_requested(BuildRules rules, const Arguments& args);
const char* run_mode_name(RunMode mode);

// The derived start-up values.
struct StartupPaths {
  std::string game_dir;     // ends in "/"
  std::string config_file;
  std::string log_prefix;   // the log file is log_prefix + node + ".LOG"
};
StartupPaths startup_paths(BuildRules rules, const char* argv0);
// The paths of this run, as zarlo_main derived them: the log name is made
// again from them once the drop file names the node.
extern StartupPaths run_paths;
std::string log_file_name(const StartupPaths& paths, int node);

void start_door_kit(int door_run);
// A sysop job other than CONFIG, from the batch prefix to od_exit: exit code
// 1 when it left something it should have written unwritten, else 0.
[[noreturn]] void run_batch_mode(RunMode mode);
int zarlo_main(BuildRules rules, int argc, char** argv);
// Hands the records layer this run's reaction to a PLAYER.DAT that is there
// but cannot be opened (the run ends with code 1, after the file's report)
// and the report it tells its failures through (the kit's console and log).
void hand_down_failure_reactions();
