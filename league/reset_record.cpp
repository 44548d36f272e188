/*
 * Stores the last reset as one line of text and judges from it whether a package predates that
 * reset. The step words written and parsed here must stay in agreement, since a word the parser
 * doesn't know becomes None. The age check touches no file: the caller passes in the record.
 */
#include "league/reset_record.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/durable_file.h"
#include "core/game.h"
#include "core/whole_file.h"
#include "league/league_exchange.h"

namespace {

const char* step_word(ResetStep step) {
  switch (step) {
    case ResetStep::Bulletins: return "BULLETINS";
    case ResetStep::Files: return "FILES";
    case ResetStep::Done: return "DONE";
    case ResetStep::None: break;
  }
  return "NONE";
}

ResetStep step_of(const char* word) {
  if (strcasecmp(word, "BULLETINS") == 0) return ResetStep::Bulletins;
  if (strcasecmp(word, "FILES") == 0) return ResetStep::Files;
  if (strcasecmp(word, "DONE") == 0) return ResetStep::Done;
  return ResetStep::None;
}

}  // namespace

std::string reset_record_path() { return game_path(league_file_name("T.DAT")); }

ResetRecord read_reset_record() {
  ResetRecord record;
  std::string text;
  if (read_whole_file(reset_record_path(), 256, &text) != WholeFile::Read) return record;
  long long at = 0;
  char word[32] = {};
  long long tournament = 0;
  int fields = std::sscanf(text.c_str(), "%lld %31s %lld", &at, word, &tournament);
  // A time without a step counts as no record, so the defaults go back whole.
  if (fields < 2) return record;
  record.league_reset_at = at < 0 ? 0 : at;
  record.step = step_of(word);
  if (fields == 3 && tournament > 0 && tournament <= INT32_MAX) record.tournament = static_cast<int32_t>(tournament);
  return record;
}

bool write_reset_record(const ResetRecord& record, const std::vector<std::string>& forced_with) {
  // The longest line is 43 characters (20 for the time, 9 for BULLETINS, 11 for the number, two
  // spaces, newline).
  char line[80];
  std::snprintf(line, sizeof line, "%lld %s %ld\n", static_cast<long long>(record.league_reset_at),
                step_word(record.step), static_cast<long>(record.tournament));
  return replace_file_durably(reset_record_path(), line, forced_with);
}

bool made_before_last_reset(const PackageAge& age, const ResetRecord& reset, int16_t current_day) {
  if (reset.league_reset_at <= 0) return false;
  if (age.has_stamp && age.created < reset.league_reset_at - CLOCK_SLACK_SECONDS) return true;
  if (!age.has_players) return false;
  if (age.has_stamp && age.created > reset.league_reset_at + RESET_WINDOW_SECONDS) return false;
  // Adding the slack counts days generously. Stamped 48 hours after the reset: 60 hours, so
  // days_since is 3; on current_day 1 reachable is 6, and a latest_day of 7 marks the package old.
  // Without a stamp, days_since is 1.
  int64_t since = age.has_stamp ? std::max<int64_t>(0, age.created - reset.league_reset_at + CLOCK_SLACK_SECONDS) : 0;
  int64_t days_since = since / (24 * 3600) + 1;
  int64_t reachable = std::max<int64_t>(current_day, days_since) + DAY_SLACK;
  return age.latest_day > reachable;
}
