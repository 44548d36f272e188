// The ranked list of the league's BBSs that the BBS listing and the top-15
// bulletins share.
#include "records/bbs_ranking.h"

#include <limits>
#include <new>
#include <unordered_map>

#include "core/report.h"
#include "doorkit/door_kit.h"
#include "gamesdk/league_config.h"
#include "records/player_file.h"
#include "gamesdk/site.h"

std::vector<BbsEntry> bbs_list;

namespace {

struct Tally {
  // Summed in 64 bits because two players of 3000000000 each already pass what uint32_t holds;
  // entry_for narrows the sum only after any averaging.
  uint64_t wealth = 0;
  uint32_t players = 0;
};

BbsEntry entry_for(int16_t number, const std::unordered_map<int16_t, Tally>& tallies, bool averages) {
  BbsEntry e;
  e.number = number;
  // A node that is nobody's home BBS has no tally. It keeps the zeros of a fresh BbsEntry and is
  // still listed.
  auto found = tallies.find(number);
  if (found == tallies.end()) return e;
  e.players = found->second.players;
  uint64_t wealth = found->second.wealth;
  // Dividing before the cap below keeps an average right even when the total is beyond 32 bits.
  // The fraction is dropped: 401 over 2 players gives 200.
  if (averages) wealth = e.players ? wealth / e.players : 0;
  // A total beyond the field is held at its largest value rather than
  // wrapped round to a small one.
  e.wealth = wealth > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                           : static_cast<uint32_t>(wealth);
  return e;
}

}  // namespace

void free_bbs_list() {
  bbs_list.clear();
  bbs_list.shrink_to_fit();
}

void insert_bbs_entry(const BbsEntry& entry) {
  // The scan stops at an equal wealth, so of two equal BBSs the one inserted later ranks first.
  auto at = bbs_list.begin();
  while (at != bbs_list.end() && at->wealth > entry.wealth) ++at;
  try {
    bbs_list.insert(at, entry);
  } catch (const std::bad_alloc&) {
    records_report().tell("`bright red`Insufficient memory available to sort BBSs.\n", "Insufficient memory to sort BBSs");
  }
}

void rank_bbs_list(const Site& site, int averages) {
  free_bbs_list();
  const std::vector<LeagueNode>& nodes = site.netmail.nodes;
  if (nodes.empty()) return;
  std::unordered_map<int16_t, Tally> tallies;
  try {
    // Players whose home BBS is not a league node are tallied too, but no entry is made for them.
    for (const PlayerEntry& p : player_directory) {
      Tally& t = tallies[p.home_bbs];
      t.wealth += p.wealth;
      ++t.players;
    }
    // Room for all nodes is taken inside the try, so the push_back and inserts below need not grow
    // the list.
    bbs_list.reserve(nodes.size());
  } catch (const std::bad_alloc&) {
    records_report().say("`RED`Insufficient memory available to Sort BBS Listing.\n\r");
    od_get_key(true);
    free_bbs_list();
    return;
  }
  bbs_list.push_back(entry_for(nodes[0].number, tallies, averages == 1));
  for (size_t i = 1; i < nodes.size(); ++i) insert_bbs_entry(entry_for(nodes[i].number, tallies, averages == 1));
}
