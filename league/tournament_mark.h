// Which tournament a league package belongs to, so that news of one
// tournament never lands in another.
//
// Every package that carries a routing stamp also carries its maker's
// tournament mark, QEL_ZR_E.DAT (a league file of the base name, which
// earlier builds unpack and leave unused).  In a signed league it is signed
// with the rest.  The mark record, TOURNAMENT_MARK_SIZE bytes, little-endian:
//
//  offset size field       type
//     0     4 tournament  int32, the number of the maker's tournament (1 and up)
//     4     2 day         int16, the maker's tournament day when it packed
//     6     2 length      int16, the tournament length the maker goes by
//
// The League Coordinator (BBS 1) numbers the tournaments: its first is 1,
// and each end of a tournament there, by its length or by its RESET, moves
// it to the next.  A member ends its tournament by its own length as before
// and moves to the next number itself; when a package of the coordinator's
// shows a newer tournament, the member ends its own and joins that one.  So
// BBSs whose last day comes on different nights agree on one tournament.
//
// What a package's mark means here (this BBS in tournament T):
//   - no mark (a build without marks), or T not known yet: judged as before;
//   - the mark is T: taken;
//   - older than T: forwarded where the routing rules say, nothing of it
//     taken here (neither players nor messages nor the coordinator's files);
//   - newer than T from the coordinator: this BBS's tournament ends and it
//     joins the newer one, then the package is taken;
//   - newer than T from a member (one whose last day came first): forwarded,
//     and held in IN/TAKEN until this BBS reaches that tournament, then taken.
// A BBS that knows no tournament yet (a new member, or one that ran a build
// without marks) joins the coordinator's without a reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LeagueJob;
struct Site;

constexpr size_t TOURNAMENT_MARK_SIZE = 8;

struct TournamentMark {
  int32_t tournament = 0;
  int16_t day = 0;
  int16_t length = 0;
};
static_assert(TOURNAMENT_MARK_SIZE == 4 + 2 + 2);

void encode_tournament_mark(const TournamentMark& mark, uint8_t out[TOURNAMENT_MARK_SIZE]);
void decode_tournament_mark(const uint8_t in[TOURNAMENT_MARK_SIZE], TournamentMark* mark);

// "QEL_ZR_E.DAT".
std::string tournament_mark_name();

// The tournament this BBS is in, from QEL_ZR_T.DAT: 0 when it knows none
// (the coordinator is always in one: its first is 1).
int32_t this_tournament(const Site& site);
// The tournament a BBS in `current` moves to when its own tournament ends:
// the next, or none while it knows none.
int32_t next_tournament(int32_t current);

// Writes this BBS's mark into OUT beside the routing stamp; false (reported)
// when it could not be written.
[[nodiscard]] bool write_tournament_mark(const LeagueJob& job, int16_t day, int16_t length);
// Reads the mark at `path`: false when there is none or it is not one whole
// record (a package without a usable mark is judged as one without).
bool read_tournament_mark(const std::string& path, TournamentMark* mark);

enum class TournamentStanding { Unmarked, Current, Older, Newer };
// Where a package marked `mark` (0: no mark) stands against `ours`.
TournamentStanding tournament_standing(int32_t mark, int32_t ours);
