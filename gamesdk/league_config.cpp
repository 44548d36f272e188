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
#include "gamesdk/league_config.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/game_config.h"
#include "core/text.h"
#include "gamesdk/league_keys.h"
#include "platform/platform.h"

NetmailContext netmail_context;
int16_t this_bbs_number = 0;
bool use_wagon_wheel = false;
bool bundle_forwards = false;
bool check_for_dupes = true;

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

// The own-number scan: finds the LinkNumber of the block whose LinkWith
// address equals this BBS's address.
int16_t scan_own_number(std::FILE* f, const char* own_address) {
  char line[kLineChars + 1];
  bool in_own_block = false;
  while (read_config_line(f, line)) {
    ConfigLine parsed;
    if (!split_config_line(line, &parsed)) continue;
    if (strcasecmp(parsed.keyword, "LinkWith") == 0) {
      char address[sizeof(LeagueNode::address)];
      copy_field(address, sizeof address, parsed.value);
      in_own_block = net_address_same(address, own_address);
    } else if (in_own_block && strcasecmp(parsed.keyword, "LinkNumber") == 0) {
      int16_t number = config_int16(parsed.value);
      if (number != 0) return number;
    }
  }
  return 0;
}

enum NodeKey { KEY_LINK_WITH, KEY_LINK_NAME, KEY_LINK_LOCATION, KEY_LINK_NUMBER, KEY_LINK_HOST,
               KEY_WAGON_WHEEL, KEY_CHECK_DUPES, KEY_BUNDLE_FORWARDS };
const char* const kNodeKeys[] = {"LinkWith", "LinkName", "LinkLocation", "LinkNumber",
                                 "LinkHost", "Use_Wagon_Wheel", "Check_For_Dupes",
                                 "BundleForwards"};

struct NodeScan {
  std::string own_hosts;  // the own node's LinkHost value, applied after the scan
  bool own_hosts_seen = false;
};

void node_key(int key_index, const char* value, void* caller_value) {
  NodeScan* scan = static_cast<NodeScan*>(caller_value);
  std::vector<LeagueNode>& nodes = netmail_context.nodes;
  switch (key_index) {
    case KEY_LINK_WITH: {
      LeagueNode node;
      copy_field(node.address, sizeof node.address, value);
      try {
        nodes.push_back(node);
      } catch (const std::bad_alloc&) {
        od_log_write("Insufficient memory for the league node list");
      }
      return;
    }
    case KEY_WAGON_WHEEL: use_wagon_wheel = config_true(value); return;
    case KEY_CHECK_DUPES: check_for_dupes = config_true(value); return;
    case KEY_BUNDLE_FORWARDS: bundle_forwards = config_true(value); return;
    default: break;
  }
  if (nodes.empty()) return;  // node keys before the first LinkWith
  LeagueNode& last = nodes.back();
  switch (key_index) {
    case KEY_LINK_NAME: copy_field(last.name, sizeof last.name, value); break;
    case KEY_LINK_NUMBER: last.number = config_int16(value); break;
    case KEY_LINK_HOST:
      if (last.number == this_bbs_number) {
        scan->own_hosts = value;
        scan->own_hosts_seen = true;
      } else {
        each_host_number(value, [&](int16_t n) {
          if (n == this_bbs_number) last.linked = 1;
        });
      }
      break;
    default: break;
  }
}

void apply_own_hosts(const NodeScan& scan) {
  if (!scan.own_hosts_seen) return;
  each_host_number(scan.own_hosts.c_str(), [](int16_t n) {
    for (LeagueNode& node : netmail_context.nodes)
      if (node.number == n) node.linked = 1;
  });
}

enum SettingKey { KEY_MAX_GAMES, KEY_LENGTH };
const char* const kSettingKeys[] = {"Max_Games", "Length"};

void setting_key(int key_index, const char* value, void*) {
  if (key_index == KEY_MAX_GAMES) game_config.max_games = config_int16(value);
  else if (key_index == KEY_LENGTH) game_config.length = config_int16(value);
}

void fill_netmail_addressing() {
  NetmailContext& c = netmail_context;
  copy_field(c.own_address, sizeof c.own_address, game_config.this_bbs_address);
  snprintf(c.league_name, sizeof c.league_name, "%s League %s", game_identity.base_name,
           game_config.league);
  copy_field(c.netmail_dir, sizeof c.netmail_dir, game_config.netmail_dir);
  c.crash = game_config.crash;
  c.hold = game_config.hold;
  c.kill_sent = game_config.erase_on_send;
  c.nodes.clear();
}

// A BBS of its own has no league file.  The log and the sysop at the
// console get the path; a caller is never shown where the game lives on
// the server.
void report_no_league_file(const std::string& path) {
  std::string full = "Unable to open " + path + ", forcing local game.";
  od_log_write(full.c_str());
  const char* shown = od_control.local_mode ? path.c_str() : "INTERBBS.CFG";
  od_printf("`bright red`Unable to open %s, forcing local game.\n\r", shown);
}

}  // namespace

int config_scan(const char* path, int key_count, const char* const* keys,
                ConfigScanCallback callback, void* caller_value) {
  std::FILE* f = open_config_text(path);
  if (!f) return 0;
  char line[kLineChars + 1];
  while (read_config_line(f, line)) {
    ConfigLine parsed;
    if (!split_config_line(line, &parsed)) continue;
    for (int i = 0; i < key_count; ++i) {
      if (strcasecmp(parsed.keyword, keys[i]) != 0) continue;
      callback(i, parsed.value, caller_value);
      break;
    }
  }
  std::fclose(f);
  return 1;
}

int league_config_load() {
  fill_netmail_addressing();
  this_bbs_number = 0;
  std::string path = interbbs_path();
  if (game_config.refused_league[0]) {
    std::string id = printable_text(game_config.refused_league, sizeof game_config.refused_league);
    od_printf("`bright red`The League ID \"%s\" in the configuration may hold only letters and digits; forcing local "
              "game.\n\r",
              id.c_str());
    std::string line = "League ID \"" + id + "\" refused (letters and digits only); local game";
    od_log_write(line.c_str());
    netmail_context.nodes.clear();
    return 6;
  }

  if (std::FILE* f = open_config_text(path.c_str())) {
    this_bbs_number = scan_own_number(f, netmail_context.own_address);
    std::fclose(f);
  } else {
    report_no_league_file(path);
  }

  netmail_context.nodes.clear();
  use_wagon_wheel = false;
  bundle_forwards = false;
  check_for_dupes = true;
  NodeScan scan;
  league_keys_load(path);
  if (!config_scan(path.c_str(), static_cast<int>(std::size(kNodeKeys)), kNodeKeys, node_key, &scan)) return 6;
  apply_own_hosts(scan);
  config_scan(path.c_str(), 2, kSettingKeys, setting_key, nullptr);
  return 0;
}

const LeagueNode* league_node_by_address(const char* address) {
  for (const LeagueNode& node : netmail_context.nodes)
    if (net_address_same(node.address, address)) return &node;
  return nullptr;
}

const LeagueNode* league_node_by_number(int number) {
  for (const LeagueNode& node : netmail_context.nodes)
    if (node.number == number) return &node;
  return nullptr;
}
