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

template <size_t N>
void copy_cut(char (&field)[N], const char* value) {
  std::strncpy(field, value, N - 1);
  field[N - 1] = '\0';
}

void set_flag(int16_t* flag, const char* value) {
  if (strcasecmp(value, "Yes") == 0) *flag = 1;
  else if (strcasecmp(value, "No") == 0) *flag = 0;
}

bool is_key(const char* keyword, const char* key) { return strcasecmp(keyword, key) == 0; }

// The league ID becomes the extension of every package's file name and
// the pattern the inbound directory is searched with: "*", "../" or "a/b"
// would change what those name.
bool letters_and_digits(const char* text) {
  for (const char* p = text; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
  return true;
}

}  // namespace

long config_number(const char* text, long low, long high) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    if (value < LLONG_MAX / 100) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<long>(value);
}

void game_config_key(const char* keyword, const char* value) {
  if (!keyword || !value) return;
  GameConfig& c = game_config;
  if (is_key(keyword, "TOTAL_NODES") || is_key(keyword, "TOTALNODES")) {
    c.total_nodes = static_cast<uint8_t>(config_number(value, 0, 255));
  } else if (is_key(keyword, "LENGTH")) {
    c.length = static_cast<int16_t>(config_number(value, INT16_MIN, INT16_MAX));
  } else if (is_key(keyword, "LEAGUE")) {
    if (letters_and_digits(value)) {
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
  }
  if (is_key(keyword, "MAX_GAMES") || is_key(keyword, "MAXGAMES")) {
    c.max_games = static_cast<int16_t>(config_number(value, INT16_MIN, INT16_MAX));
  }
}

void game_config_reset() { game_config = GameConfig{}; }
