// The records layer's share of the program-wide state, and its one reset.
//
// What it holds (declared beside the code that owns it):
//   current_day        the tournament day, from CURRENT.DAY      records/player_file.h
//   player_directory   the live players of the last load         records/player_file.h
//   bbs_list           the league's BBSs as last ranked          records/bbs_ranking.h
//   the reaction to a PLAYER.DAT that cannot be opened            records/player_file.h
//
// bbs_name's text buffer is written whole by every call and carries nothing
// from one call to the next.
#pragma once

// Puts all of the above back as the program starts: day 0, no players and no
// BBSs loaded, no reaction handed in.
void records_state_reset();
