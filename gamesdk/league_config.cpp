// INTERBBS.CFG: the league's member BBSs and settings.
//
// Line rules (both readers of the file share them): a line is read up to 128
// characters; anything beyond that on the same physical line is dropped, not
// taken as a line of its own.  From the first ";" on is a comment; leading
// blanks are skipped; the first word is the keyword (its first 32 characters
// count), the rest with trailing blanks removed is the value.
//
// This BBS's own node is recognised by comparing addresses as addresses (zone,
// net, node and point of the text after LinkWith): matching by containment
// would let 1:123/45 take the number of 1:123/456.  Its league number is the
// LinkNumber of its own block; a LinkWith line of another node ends the block.
// One scan reads the blocks, and the own number, the node list and the keys
// are all taken from what it read: a block with two LinkNumber lines has the
// last one's number everywhere (and is reported).
#include "gamesdk/league_config.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "core/game.h"
#include "core/game_config.h"
#include "core/report.h"
#include "core/text.h"
#include "gamesdk/league_keys.h"
#include "platform/platform.h"
#include "gamesdk/site.h"


namespace {

constexpr size_t kLineChars = 128;
constexpr size_t kKeywordChars = 32;
constexpr int kOpenTries = 20;
constexpr int kOpenRetryMs = 50;

// Opens the file for reading while no other node is rewriting it (a league
// coordinator's new INTERBBS.CFG arrives by the inbound job); a short bounded
// wait covers such a write.
std::FILE* open_config_text(const char* path) {
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    plat::OpenError error;
    int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
    if (fd >= 0) {
      std::FILE* f = plat::stream_from_fd(fd, "r");
      if (!f) plat::close_file(fd);
      return f;
    }
    if (error != plat::OpenError::Denied) return nullptr;
    plat::sleep_ms(kOpenRetryMs);
  }
  return nullptr;
}

// Reads one physical line, keeping at most kLineChars characters of it.
// Returns false at the end of the file when nothing was read.
bool read_config_line(std::FILE* f, char (&line)[kLineChars + 1]) {
  size_t n = 0;
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (n < kLineChars) line[n++] = static_cast<char>(c);
  }
  line[n] = '\0';
  return any;
}

// The file's blanks are all of C's white space but the line ends.
bool is_config_blank(char c) { return is_blank(c) || c == '\v' || c == '\f'; }

struct ConfigLine {
  char keyword[kKeywordChars + 1] = {};
  const char* value = "";
};

// Splits a line by the rules above (the line is changed in place).  Returns
// false for a line that is empty or only a comment.
bool split_config_line(char* line, ConfigLine* out) {
  line[std::strcspn(line, ";\r\n")] = '\0';
  char* p = line;
  while (is_config_blank(*p)) ++p;
  if (!*p) return false;
  size_t k = 0;
  while (*p && !is_config_blank(*p)) {
    if (k < kKeywordChars) out->keyword[k++] = *p;
    ++p;
  }
  out->keyword[k] = '\0';
  while (is_config_blank(*p)) ++p;
  char* end = p + std::strlen(p);
  while (end > p && is_config_blank(end[-1])) --end;
  *end = '\0';
  out->value = p;
  return true;
}

int16_t config_int16(const char* value) {
  return static_cast<int16_t>(config_number(value, INT16_MIN, INT16_MAX));
}

bool config_true(const char* value) { return strcasecmp(value, "TRUE") == 0; }

std::string interbbs_path() { return plat::find_file_nocase(game_dir, "INTERBBS.CFG"); }

// Calls `take` for each league number of a LinkHost value; numbers are read
// as far as they go and the list ends at the first text that is not one.
template <typename Take>
void each_host_number(const char* value, Take take) {
  const char* p = value;
  for (;;) {
    while (is_config_blank(*p)) ++p;
    if (!*p) return;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    take(config_int16(std::string(start, p).c_str()));
  }
}

// Calls `visit` with the line number and the split line of every line of
// the file that is not empty.  False when the file cannot be opened.
template <typename Visit>
bool scan_config_lines(const char* path, Visit visit) {
  std::FILE* f = open_config_text(path);
  if (!f) return false;
  char line[kLineChars + 1];
  int number = 0;
  while (read_config_line(f, line)) {
    ++number;
    ConfigLine parsed;
    if (split_config_line(line, &parsed)) visit(number, parsed);
  }
  std::fclose(f);
  return true;
}

enum NodeKey { KEY_LINK_WITH, KEY_LINK_NAME, KEY_LINK_LOCATION, KEY_LINK_NUMBER, KEY_LINK_HOST,
               KEY_WAGON_WHEEL, KEY_CHECK_DUPES, KEY_BUNDLE_FORWARDS, KEY_LINK_KEY, KEY_LINK_NEXT_KEY };
const char* const kNodeKeys[] = {"LinkWith", "LinkName", "LinkLocation", "LinkNumber",
                                 "LinkHost", "Use_Wagon_Wheel", "Check_For_Dupes",
                                 "BundleForwards", "LinkKey", "LinkNextKey"};

int node_key_index(const char* keyword) {
  for (size_t i = 0; i < std::size(kNodeKeys); ++i)
    if (strcasecmp(keyword, kNodeKeys[i]) == 0) return static_cast<int>(i);
  return -1;
}

void read_node_line(LeagueFile* file, int line, const ConfigLine& parsed) {
  const int key = node_key_index(parsed.keyword);
  switch (key) {
    case KEY_LINK_WITH: {
      LeagueBlock block;
      block.line = line;
      block.address = parsed.value;
      file->blocks.push_back(std::move(block));
      return;
    }
    case KEY_WAGON_WHEEL: file->wagon_wheel = config_true(parsed.value); return;
    case KEY_CHECK_DUPES: file->check_for_dupes = config_true(parsed.value); return;
    case KEY_BUNDLE_FORWARDS: file->bundle_forwards = config_true(parsed.value); return;
    default: break;
  }
  if (file->blocks.empty()) return;  // node keys before the first LinkWith
  LeagueBlock& block = file->blocks.back();
  switch (key) {
    case KEY_LINK_NAME: block.names.push_back({parsed.value, line}); break;
    case KEY_LINK_NUMBER: block.numbers.push_back({parsed.value, line}); break;
    case KEY_LINK_KEY: block.keys.push_back({parsed.value, line}); break;
    case KEY_LINK_NEXT_KEY: block.next_keys.push_back({parsed.value, line}); break;
    case KEY_LINK_HOST: block.hosts.push_back({parsed.value, block.number()}); break;
    default: break;
  }
}

// This BBS's league number: that of the first block whose LinkWith address
// is this BBS's and that has a number.
int16_t own_number(const LeagueFile& file, const char* own_address) {
  for (const LeagueBlock& block : file.blocks) {
    char address[sizeof(LeagueNode::address)];
    copy_field(address, sizeof address, block.address.c_str());
    if (net_address_same(address, own_address) && block.number() != 0) return block.number();
  }
  return 0;
}

// The node list from the blocks.  A LinkHost line of the own node (the
// block's number was this BBS's when the line was read) names the nodes
// this BBS serves, the last such line counting; one of another node names
// the nodes that node serves.
void take_nodes(Site& site, const Report& report, const LeagueFile& file) {
  std::vector<LeagueNode>& nodes = site.netmail.nodes;
  const std::string* own_hosts = nullptr;
  for (const LeagueBlock& block : file.blocks) {
    LeagueNode node;
    copy_field(node.address, sizeof node.address, block.address.c_str());
    node.number = block.number();
    if (!block.names.empty()) copy_field(node.name, sizeof node.name, block.names.back().value.c_str());
    for (const LeagueBlock::Hosts& hosts : block.hosts) {
      if (hosts.block_number == site.bbs_number) {
        own_hosts = &hosts.value;
      } else {
        each_host_number(hosts.value.c_str(), [&](int16_t n) {
          if (n == site.bbs_number) node.linked = 1;
        });
      }
    }
    try {
      nodes.push_back(node);
    } catch (const std::bad_alloc&) {
      report.note("Insufficient memory for the league node list");
    }
  }
  if (!own_hosts) return;
  each_host_number(own_hosts->c_str(), [&](int16_t n) {
    for (LeagueNode& node : nodes)
      if (node.number == n) node.linked = 1;
  });
}

// Lines that would stand once in a block but stand twice.
void find_repeated_numbers(const LeagueFile& file, std::vector<std::string>* problems) {
  for (const LeagueBlock& block : file.blocks)
    if (block.numbers.size() > 1)
      problems->push_back("INTERBBS.CFG has " + std::to_string(block.numbers.size()) +
                          " LinkNumber lines in " + league_block_text(block) + ": the last one counts");
}

// Each fault of the file, on the console of a sysop's job and in the log,
// at every run that reads it.
void report_league_file_problems(const Report& report, bool at_console, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    std::string shown = printable_text(problem.c_str());
    if (at_console) report.sayf("`bright red`WARNING: %s.\n\r", shown.c_str());
    report.note("WARNING: " + shown);
  }
}

enum SettingKey { KEY_MAX_GAMES, KEY_LENGTH };
const char* const kSettingKeys[] = {"Max_Games", "Length"};

void setting_key(int key_index, const char* value, void* config_value) {
  GameConfig& config = *static_cast<GameConfig*>(config_value);
  if (key_index == KEY_MAX_GAMES) config.max_games = config_int16(value);
  else if (key_index == KEY_LENGTH) config.length = config_int16(value);
}

void fill_netmail_addressing(Site& site) {
  NetmailContext& c = site.netmail;
  copy_field(c.own_address, sizeof c.own_address, site.config.this_bbs_address);
  snprintf(c.league_name, sizeof c.league_name, "%s League %s", game_identity.base_name,
           site.config.league);
  copy_field(c.netmail_dir, sizeof c.netmail_dir, site.config.netmail_dir);
  c.crash = site.config.crash;
  c.hold = site.config.hold;
  c.kill_sent = site.config.erase_on_send;
  c.nodes.clear();
}

// A BBS of its own has no league file.  The log and the sysop at the
// console get the path; a caller is never shown where the game lives on
// the server.
void report_no_league_file(const Report& report, bool at_console, const std::string& path) {
  report.note("Unable to open " + path + ", forcing local game.");
  const char* shown = at_console ? path.c_str() : "INTERBBS.CFG";
  report.sayf("`bright red`Unable to open %s, forcing local game.\n\r", shown);
}

}  // namespace

int config_scan(const char* path, int key_count, const char* const* keys,
                ConfigScanCallback callback, void* caller_value) {
  return scan_config_lines(path, [&](int, const ConfigLine& parsed) {
    for (int i = 0; i < key_count; ++i) {
      if (strcasecmp(parsed.keyword, keys[i]) != 0) continue;
      callback(i, parsed.value, caller_value);
      break;
    }
  }) ? 1 : 0;
}

int16_t LeagueBlock::number() const { return numbers.empty() ? 0 : config_int16(numbers.back().value.c_str()); }

LeagueFile read_league_file(const std::string& path) {
  LeagueFile file;
  file.opened = scan_config_lines(path.c_str(), [&](int line, const ConfigLine& parsed) {
    read_node_line(&file, line, parsed);
  });
  return file;
}

std::string league_block_text(const LeagueBlock& block) {
  std::string text = "the block LinkWith " + printable_text(block.address.c_str(), 40) + " (";
  if (!block.numbers.empty()) text += "LinkNumber " + std::to_string(block.number()) + ", ";
  return text + "line " + std::to_string(block.line) + ")";
}

int load_league(Site& site, const Report& report, bool at_console) {
  fill_netmail_addressing(site);
  site.bbs_number = 0;
  site.keys.clear();
  std::string path = interbbs_path();
  if (site.config.refused_league[0]) {
    std::string id = printable_text(site.config.refused_league, sizeof site.config.refused_league);
    report.sayf("`bright red`The League ID \"%s\" in the configuration may hold only letters and digits; forcing local "
              "game.\n\r",
              id.c_str());
    std::string line = "League ID \"" + id + "\" refused (letters and digits only); local game";
    report.note(line);
    site.netmail.nodes.clear();
    return 6;
  }

  // One scan reads every block; the own number, the node list and the keys
  // all come from it, so that they never read a block two ways.
  const LeagueFile file = read_league_file(path);
  site.wagon_wheel = file.wagon_wheel;
  site.bundle_forwards = file.bundle_forwards;
  site.check_for_dupes = file.check_for_dupes;
  if (!file.opened) {
    report_no_league_file(report, at_console, path);
    site.wagon_wheel = false;
    site.bundle_forwards = false;
    site.check_for_dupes = true;
    return 6;
  }
  site.bbs_number = own_number(file, site.netmail.own_address);
  take_nodes(site, report, file);
  std::vector<std::string> problems;
  find_repeated_numbers(file, &problems);
  site.keys = listed_keys(file, &problems);
  report_league_file_problems(report, at_console, problems);
  config_scan(path.c_str(), 2, kSettingKeys, setting_key, &site.config);
  return 0;
}
