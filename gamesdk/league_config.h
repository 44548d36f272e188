// The league node configuration, INTERBBS.CFG: the member BBSs, which of them
// this BBS exchanges data with, and the league's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamesdk/net_address.h"

struct LeagueNode {
  char address[24] = {};  // as written after LinkWith, at most 23 characters
  int16_t number = 0;     // LinkNumber
  char name[21] = {};     // LinkName, at most 20 characters
  uint8_t linked = 0;     // 1 when this BBS exchanges data with it directly
};

constexpr int PATH_CHARS = 80;

struct NetmailContext {
  char own_address[24] = {};
  char league_name[36] = {};
  char netmail_dir[PATH_CHARS + 1] = {};
  int16_t crash = 0;
  int16_t hold = 0;
  int16_t kill_sent = 0;
  int16_t file_attach = 0;
  int16_t kill_file_sent = 0;
  char to_name[36] = {};
  char from_name[36] = {};
  char subject[72] = {};
  std::vector<LeagueNode> nodes;  // the league node list, in file order
  int16_t node_count() const { return static_cast<int16_t>(nodes.size()); }
};

using ConfigScanCallback = void (*)(int key_index, const char* value, void* caller_value);
// Reads `path` by the INTERBBS.CFG line rules and calls `callback` for every
// line whose keyword equals one of `keys` (any case).  Returns 1 when the file
// was read to its end, 0 when it cannot be opened.
int config_scan(const char* path, int key_count, const char* const* keys,
                ConfigScanCallback callback, void* caller_value);

// One line of a block that may stand there once: its value and line number.
struct BlockLine {
  std::string value;
  int line = 0;
};

// One node's block of INTERBBS.CFG, from its LinkWith line to the next, as
// the one scan of the node keys reads it.  A key given twice keeps every
// line (the last one counts); the caller reports the rest.
struct LeagueBlock {
  int line = 0;                        // of its LinkWith line
  std::string address;                 // the LinkWith value
  std::vector<BlockLine> numbers;      // LinkNumber
  std::vector<BlockLine> names;        // LinkName
  std::vector<BlockLine> keys;         // LinkKey
  std::vector<BlockLine> next_keys;    // LinkNextKey
  struct Hosts {
    std::string value;
    int16_t block_number = 0;          // the block's number when the line was read
  };
  std::vector<Hosts> hosts;            // LinkHost
  int16_t number() const;              // the last LinkNumber, 0 without one
};

// The blocks and switches of the INTERBBS.CFG at `path`, read by one scan
// that changes no state of the program.
struct LeagueFile {
  bool opened = false;
  std::vector<LeagueBlock> blocks;
  bool wagon_wheel = false;
  bool check_for_dupes = true;
  bool bundle_forwards = false;
};
LeagueFile read_league_file(const std::string& path);

// "the block LinkWith 1:1/2 (LinkNumber 2, line 5)": how a report names a block.
std::string league_block_text(const LeagueBlock& block);

struct Site;
class Report;
// Reads INTERBBS.CFG of the game directory into `site`: this BBS number, the
// node list, the switches, then the second pass for Max_Games and Length.
// Its faults go to `report` (to the console only `at_console`, where the
// sysop may also see the file's path).  Returns 0, or 6 when the file cannot
// be opened.
int load_league(Site& site, const Report& report, bool at_console);
