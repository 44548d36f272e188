// The program's identity and the state shared by the whole run.
#include "core/game.h"

const GameIdentity game_identity = {
    "Tournament Zarlo V1.10", "Version 1.10", "1.10", "QEL_ZR", "ZR", "QEL_ZR.EXE",
};

BuildRules build_rules = BuildRules::Dos;
std::string game_dir = "./";

std::string game_path(const std::string& name) { return game_dir + name; }

std::string setting_directory(const std::string& dir) {
  if (dir.empty()) return game_dir;
  // A colon in second place is enough, so "C:DATA" stands as given while "DATA" goes under
  // game_dir.
  const bool absolute = dir[0] == '/' || dir[0] == '\\' || (dir.size() > 1 && dir[1] == ':');
  std::string path = absolute ? dir : game_dir + dir;
  // dir is not empty here, so path has a last character to look at.
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path;
}
