// A fresh game directory for one test: made under $TMPDIR (or /tmp), with
// the art libraries of the build and a configuration file, and removed at
// the end unless ZR_KEEP is set in the environment.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harness {

// The build directory (where QEL_ZR, QEL_ZR32 and the art libraries are).
std::string build_dir();

// QEL_ZR.CFG in the fifteen-line form the configuration editor writes.
struct GameConfigFile {
  std::string sysop_name = "The Sysop";
  std::string system_name = "Zarlo Test BBS";
  std::string reserved = "ZarloReserved 0";  // line 3 as a whole
  std::string bbs_dir = "./";
  std::string max_games = "5";
  std::string length = "30";
  std::string league;
  std::string this_bbs_address;
  std::string netmail_dir;
  bool logging = true;       // false writes "DisableLogging"
  bool crash = false;
  bool hold = false;
  bool erase_on_send = false;
  std::string inbound_dir;
  std::string total_nodes = "1";
  std::vector<std::string> extra_lines;  // added after the fifteen
  std::string text() const;
};

// INTERBBS.CFG, the league's node list.
struct InterBbsNode {
  std::string address;      // LinkWith
  int number = 0;           // LinkNumber
  std::string name;         // LinkName
  std::string location;     // LinkLocation (empty: no line)
  std::string hosts;        // LinkHost (empty: no line)
  std::string key;          // LinkKey, the BBS's public key (empty: no line)
};
struct InterBbsFile {
  std::vector<InterBbsNode> nodes;
  std::optional<bool> wagon_wheel;
  std::optional<bool> check_for_dupes;
  std::optional<int> max_games;
  std::optional<int> length;
  std::vector<std::string> extra_lines;
  std::string text() const;
};

class GameDir {
 public:
  // Makes the directory, copies the art libraries and writes `config`.
  GameDir();
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::string& path() const { return path_; }  // ends in "/"
  std::string file(const std::string& name) const { return path_ + name; }

  // Edit, then write_config() to rewrite QEL_ZR.CFG.
  GameConfigFile config;
  void write_config();
  void write_interbbs(const InterBbsFile& file);

  void write_file(const std::string& name, const std::string& bytes);
  // The whole file; empty when it does not exist.
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  bool is_directory(const std::string& name) const;
  void remove(const std::string& name);
  void make_dir(const std::string& name);
  // Names of the entries of the directory (or of a sub-directory), sorted.
  std::vector<std::string> list_files(const std::string& subdir = "") const;

  // Today's daily maintenance counts as done (the date stamp says today), so
  // a call or a job starts without it.
  void stamp_today();

  std::string player_dat() const { return read_file("PLAYER.DAT"); }
  // The public and the secret half of the league signing key that KEYGEN
  // made here (QEL_ZR.KEY), as hexadecimal digits; empty when there is none.
  std::string league_public_key() const;
  std::string league_secret_key() const;
  std::string log(int node = 1) const { return read_file("QEL" + std::to_string(node) + ".LOG"); }

 private:
  std::string path_;
};

}  // namespace harness
