// The record of the last reset of the tournament, QEL_ZR_T.DAT: what makes a
// reset survive a crash half way, and what tells a package from an older
// tournament.
//
// One text line, replaced whole at each step of a reset:
//   "<league reset time> <step> <tournament>"
// The time is when the league last reset, in seconds since 1970: for a reset
// the League Coordinator ordered, the moment its package was stamped (its
// clock); for the coordinator's own RESET and for a tournament that reached
// its length, this BBS's clock.  A member's reset of its local game alone
// keeps the time of the league's last reset.  The step is "BULLETINS" while
// the last tournament's bulletins are written, "FILES" while its files are
// removed and "DONE" after; a run that finds a step other than DONE finishes
// that reset from that step (the bulletins are never written again from
// files already half removed).  The tournament is the number of the league
// tournament this BBS is in (league/tournament_mark.h), 0 while it knows
// none; a reset writes the new tournament's number with its first step, so
// that a reset whose first step is recorded is finished, never begun again
// for the same tournament.
// Builds that wrote two fields read the third as absent (tournament 0), and
// read a line of three fields by its first two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ResetStep { None, Bulletins, Files, Done };

struct ResetRecord {
  int64_t league_reset_at = 0;  // 0: no league reset known
  ResetStep step = ResetStep::None;
  int32_t tournament = 0;       // 0: no league tournament known
};

std::string reset_record_path();
ResetRecord read_reset_record();
// Replaces the record; the files of `forced_with` (what the step it records
// wrote in place) are forced to the disk with it.
[[nodiscard]] bool write_reset_record(const ResetRecord& record,
                                      const std::vector<std::string>& forced_with = {});

// Clocks of different BBSs are allowed to differ by this much.
constexpr int64_t CLOCK_SLACK_SECONDS = 12 * 3600;
// After a reset, packages made within this time are also judged by their
// players' days: a BBS that has not yet had the reset notice still sends the
// last tournament's players.
constexpr int64_t RESET_WINDOW_SECONDS = 7 * 24 * 3600;
// How far a player's day may run ahead of the days since the reset (a BBS
// whose maintenance ran a few times more).
constexpr int16_t DAY_SLACK = 3;

// What a package shows of its age.
struct PackageAge {
  bool has_stamp = false;
  int64_t created = 0;   // the stamp's time
  bool has_players = false;
  int16_t latest_day = 0;  // the highest last_day among its players
};

// True when the package was made before the league's last reset: its stamp
// lies before the reset by more than the clocks may differ, or, made within
// the days after it, it carries players of days that the new tournament
// cannot have reached yet (by this BBS's day, or by the days since the reset).
bool made_before_last_reset(const PackageAge& age, const ResetRecord& reset, int16_t current_day);
