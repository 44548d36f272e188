// The configuration key handler.  Texts longer than their field are cut to
// the field's width; numbers that do not fit their width are clamped.
#include "core/game_config.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstring>

#include "core/game.h"
#include "core/text.h"

namespace {

// N is deduced from the array itself, so the cut follows the field when its size changes: the four
// bytes of league turn "ABCDE" into "ABC".
template <size_t N>
void copy_cut(char (&field)[N], const char* value) {
  std::strncpy(field, value, N - 1);
  // strncpy writes no terminator when the text fills all N - 1 bytes, so the last byte is set
  // here.
  field[N - 1] = '\0';
}

// Any other word leaves the flag as it was: the default, or what an earlier line of the file set.
void set_flag(int16_t* flag, const char* value) {
  if (strcasecmp(value, "Yes") == 0) *flag = 1;
  else if (strcasecmp(value, "No") == 0) *flag = 0;
}

bool is_key(const char* keyword, const char* key) { return strcasecmp(keyword, key) == 0; }

// The ranges the numbers are clamped to: their width in GameConfig.
struct NumberRange {
  long low, high;
};
constexpr NumberRange kNodesRange{0, 255};
constexpr NumberRange kDaysRange{INT16_MIN, INT16_MAX};
constexpr NumberRange kGamesRange{INT16_MIN, INT16_MAX};
// Taken from netmail_dir but applied to all four directory keywords, so those fields must keep one
// size: 128 bytes now, hence 127 characters.
constexpr size_t kDirectoryWidth = sizeof(GameConfig{}.netmail_dir) - 1;

// The league ID becomes the extension of every package's file name and
// the pattern the inbound directory is searched with: "*", "../" or "a/b"
// would change what those name.
bool letters_and_digits(const char* text) {
  // An empty text passes, since the loop finds nothing to refuse; an empty League ID is therefore
  // accepted.
  for (const char* p = text; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
  return true;
}

// A number as config_number reads it whole: a sign, then digits only.
std::string number_problem(const char* text, NumberRange range, const char* unit) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  if (!*p) return "it is not a number";
  for (const char* d = p; *d; ++d)
    if (!std::isdigit(static_cast<unsigned char>(*d))) return "it is not a number";
  // Read with the widest limits so that nothing is clamped before the comparison: "300" nodes
  // stays 300 and is reported against 255, where the handler would store 255.
  long value = config_number(text, LONG_MIN, LONG_MAX);
  if (value > range.high) return formatted("it is more than %ld %s, the most the game keeps", range.high, unit);
  if (value < range.low) return formatted("it is less than %ld %s, the least the game keeps", range.low, unit);
  return "";
}

std::string width_problem(const char* text, size_t width) {
  if (std::strlen(text) <= width) return "";
  return formatted("it is longer than the %zu characters the game keeps", width);
}

}  // namespace

std::string league_id_refusal(const char* id) {
  if (letters_and_digits(id)) return "";
  return "a League ID may hold only letters and digits: it ends the name of every package";
}

// Mirrors game_config_key and shares its ranges and field sizes; a keyword, range or width changed
// there must be changed here too, or the editor accepts what the handler alters.
std::string config_value_problem(const char* keyword, const char* value) {
  if (!keyword || !value) return "";
  if (is_key(keyword, "TOTAL_NODES") || is_key(keyword, "TOTALNODES"))
    return number_problem(value, kNodesRange, "nodes");
  if (is_key(keyword, "LENGTH")) return number_problem(value, kDaysRange, "days");
  if (is_key(keyword, "MAX_GAMES") || is_key(keyword, "MAXGAMES")) return number_problem(value, kGamesRange, "games");
  if (is_key(keyword, "LEAGUE")) {
    // The characters are judged before the length, so "A/BCD" is refused for its slash, not for
    // being over three characters.
    std::string refusal = league_id_refusal(value);
    return refusal.empty() ? width_problem(value, sizeof(GameConfig::league) - 1) : refusal;
  }
  if (is_key(keyword, "THISBBSADDRESS")) return width_problem(value, sizeof(GameConfig::this_bbs_address) - 1);
  if (is_key(keyword, "NETMAILDIR") || is_key(keyword, "INBOUNDDIR") || is_key(keyword, "HTMLSCOREBOARDDIR") ||
      is_key(keyword, "BINKLEYOUTBOUND"))
    return width_problem(value, kDirectoryWidth);
  return "";
}

bool bbs_address_is_set(const char* address) {
  return address && address[0] && std::strcmp(address, UNSET_BBS_ADDRESS) != 0;
}

// Reading stops at the first character that is not a digit: "12abc" gives 12 and "abc" gives 0,
// and that 0 is clamped too, so it becomes low when low is above zero.
long config_number(const char* text, long low, long high) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // From LLONG_MAX / 100 on, further digits are passed over without being added, so the
    // multiplication cannot overflow. What is kept by then is far outside the 16-bit ranges used
    // here and clamps just as the full number would.
    if (value < LLONG_MAX / 100) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<long>(value);
}

void game_config_key(GameConfig& c, const char* keyword, const char* value) {
  if (!keyword || !value) return;
  if (is_key(keyword, "TOTAL_NODES") || is_key(keyword, "TOTALNODES")) {
    c.total_nodes = static_cast<uint8_t>(config_number(value, kNodesRange.low, kNodesRange.high));
  } else if (is_key(keyword, "LENGTH")) {
    c.length = static_cast<int16_t>(config_number(value, kDaysRange.low, kDaysRange.high));
  } else if (is_key(keyword, "LEAGUE")) {
    // At most one of the two fields holds text after this: "A/B" empties league and goes to
    // refused_league, and a valid ID on a later line clears the refusal again. The last LEAGUE
    // line wins.
    if (league_id_refusal(value).empty()) {
      copy_cut(c.league, value);
      c.refused_league[0] = '\0';
    } else {
      c.league[0] = '\0';
      copy_cut(c.refused_league, value);
    }
  } else if (is_key(keyword, "THISBBSADDRESS")) {
    copy_cut(c.this_bbs_address, value);
  } else if (is_key(keyword, "NETMAILDIR")) {
    copy_cut(c.netmail_dir, value);
  } else if (is_key(keyword, "INBOUNDDIR")) {
    copy_cut(c.inbound_dir, value);
  } else if (is_key(keyword, "CRASH")) {
    set_flag(&c.crash, value);
  } else if (is_key(keyword, "HOLD")) {
    set_flag(&c.hold, value);
  } else if (is_key(keyword, "ERASEONSEND")) {
    set_flag(&c.erase_on_send, value);
  } else if (is_key(keyword, "HTMLSCOREBOARD")) {
    // Unlike the flags above, a word that is neither is kept as such: the
    // bulletin job then says so instead of silently writing no page.
    c.html_scoreboard = strcasecmp(value, "Yes") == 0 ? 1 : strcasecmp(value, "No") == 0 ? 0 : -1;
  } else if (is_key(keyword, "HTMLSCOREBOARDDIR")) {
    copy_cut(c.html_scoreboard_dir, value);
  } else if (is_key(keyword, "MOVEDELAY")) {
    c.move_delay_ms = static_cast<int16_t>(config_number(value, 0, MOVE_DELAY_MAX_MS));
  } else if (is_key(keyword, "BINKLEYOUTBOUND")) {
    copy_cut(c.binkley_outbound, value);
  }
  // Stands outside the chain above, but no keyword there matches these two, so one line still
  // changes one setting at most.
  if (is_key(keyword, "MAX_GAMES") || is_key(keyword, "MAXGAMES")) {
    c.max_games = static_cast<int16_t>(config_number(value, kGamesRange.low, kGamesRange.high));
  }
}

