// The ranked list of the league's BBSs: one entry per league node, by the
// total or average wealth of its players, richest first.
#pragma once

#include <cstdint>
#include <vector>

struct Site;

struct BbsEntry {
  int16_t number = 0;    // league number
  uint32_t wealth = 0;   // total (capped at 4294967295) or average wealth of its players
  uint32_t players = 0;  // how many players have it as home BBS
};
// The list as the last rank_bbs_list built it.
extern std::vector<BbsEntry> bbs_list;

// Rebuilds bbs_list from the league node list and the player directory as
// the caller loaded it; `averages` 1 stores average wealth, else totals.
void rank_bbs_list(const Site& site, int averages);
// Copies one entry in before the first entry whose wealth is not greater.
void insert_bbs_entry(const BbsEntry& entry);
void free_bbs_list();
