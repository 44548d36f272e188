/*
 * Copies a chosen set of tournament files into a fresh time-stamped folder, all or nothing. The
 * names are gathered first, relative to the game directory, and each file is then copied under the
 * same relative name. The first failure ends the copying and removes the new folder, so a result
 * carries either a folder name or an error text, not both.
 */
#include "records/tournament_backup.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/game.h"
#include "platform/platform.h"

namespace {

constexpr int kNameTries = 100;  // folders of resets within the same second

// A mailbox, its working copy or its damaged copy: "<account>.MSG", ".TMP",
// ".BAD" (other files may share the extensions).
bool is_mailbox_name(const std::string& name) {
  // Only the part before the first dot is tested: "12.MSG" passes, "NOTE.MSG" fails on its first
  // letter, and ".MSG" fails because nothing precedes the dot.
  size_t dot = name.find('.');
  if (dot == 0 || dot == std::string::npos) return false;
  for (size_t i = 0; i < dot; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::vector<std::string> files_to_keep() {
  std::vector<std::string> names;
  for (const char* fixed : {"PLAYER.DAT", "CURRENT.DAY"}) {
    std::string path = plat::find_file_nocase(game_dir, fixed);
    // A missing file is skipped rather than treated as an error, since a young tournament may lack
    // it. Cutting off game_dir leaves a name that works under both the source and the new folder.
    if (plat::is_regular_file(path)) names.push_back(path.substr(game_dir.size()));
  }
  for (const char* pattern : {"*.MSG", "*.TMP", "*.BAD"})
    for (const std::string& name : plat::list_directory(game_dir, pattern))
      if (is_mailbox_name(name)) names.push_back(name);
  for (const char* pattern : {"TOP15*.*", "LST15*.*", "BBSTIMES.*"})
    for (const std::string& name : plat::list_directory(game_dir, pattern)) names.push_back(name);
  std::string base = game_identity.base_name;
  for (const std::string& name : plat::list_directory(game_path("OUT/"), base + "_M.*"))
    names.push_back("OUT/" + name);
  return names;
}

// A new, empty folder of the game directory named for the moment; its name.
std::string make_folder() {
  plat::LocalTime t = plat::local_time_now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "RESET-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  // The first try is the bare stamp, later ones add "-2" up to "-100". Only a name already taken
  // moves on to the next; a directory that cannot be created gives up at once with an empty name.
  for (int i = 1; i <= kNameTries; ++i) {
    std::string name = i == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(i);
    if (plat::file_exists(game_path(name))) continue;
    if (plat::make_directory(game_path(name))) return name;
    return "";
  }
  return "";
}

}  // namespace

TournamentBackup back_up_tournament() {
  TournamentBackup backup;
  std::vector<std::string> names = files_to_keep();
  std::string folder = make_folder();
  if (folder.empty()) {
    backup.error = "the folder RESET-<date>-<time> could not be made in " + game_dir;
    return backup;
  }
  std::string into = game_path(folder) + "/";
  bool have_out = false;
  for (const std::string& name : names) {
    // OUT is made in the copy only when the first "OUT/" name comes up, so a tournament without
    // outbound files gets no empty folder.
    if (!have_out && name.rfind("OUT/", 0) == 0) {
      have_out = plat::make_directory(into + "OUT");
      if (!have_out) {
        backup.error = "the folder " + into + "OUT could not be made";
        break;
      }
    }
    if (!plat::copy_file(game_path(name), into + name, false)) {
      backup.error = game_path(name) + " could not be copied to " + into;
      break;
    }
  }
  if (!backup.error.empty()) {
    plat::remove_tree(game_path(folder));
    return backup;
  }
  backup.folder = folder;
  return backup;
}
