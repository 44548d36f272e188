/*
 * Packs a tournament mark into its eight bytes and back, writes this BBS's mark into OUT, reads
 * one from a given path and compares two tournament numbers. The number of this BBS comes from the
 * reset record, and 0 stands for none known throughout: no mark is written for it, none is
 * accepted when read, and a comparison with it gives Unmarked.
 */
#include "league/tournament_mark.h"

#include "core/byte_order.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "league/reset_record.h"
#include "platform/platform.h"
#include "league/league_job.h"

void encode_tournament_mark(const TournamentMark& mark, uint8_t out[TOURNAMENT_MARK_SIZE]) {
  put_le32(out, static_cast<uint32_t>(mark.tournament));
  put_le16(out + 4, static_cast<uint16_t>(mark.day));
  put_le16(out + 6, static_cast<uint16_t>(mark.length));
}

void decode_tournament_mark(const uint8_t in[TOURNAMENT_MARK_SIZE], TournamentMark* mark) {
  mark->tournament = get_le32_signed(in);
  mark->day = get_le16_signed(in + 4);
  mark->length = get_le16_signed(in + 6);
}

std::string tournament_mark_name() { return league_file_name("E.DAT"); }

int32_t this_tournament(const Site& site) {
  int32_t known = read_reset_record().tournament;
  if (known == 0 && site.bbs_number == 1) return 1;
  return known;
}

// A BBS in 4 moves to 5, but 0 stays 0: counting on from an unknown number would claim tournament
// 1.
int32_t next_tournament(int32_t current) { return current > 0 ? current + 1 : 0; }

bool write_tournament_mark(const LeagueJob& job, int16_t day, int16_t length) {
  std::string path = game_path("OUT/" + tournament_mark_name());
  TournamentMark mark;
  mark.tournament = this_tournament(job.site);
  mark.day = day;
  mark.length = length;
  if (mark.tournament <= 0) {
    // Not known yet: the package goes without, as from a build without marks.
    plat::remove_file(path);
    return true;
  }
  uint8_t bytes[TOURNAMENT_MARK_SIZE];
  encode_tournament_mark(mark, bytes);
  if (write_whole_file(path, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes)) == WholeWrite::Written)
    return true;
  job.report.tell(formatted("`bright red`ERROR: Couldn't write %s\n\r", path.c_str()),
                  "ERROR: Couldn't write the tournament mark OUT/" + tournament_mark_name());
  return false;
}

bool read_tournament_mark(const std::string& path, TournamentMark* mark) {
  std::string bytes;
  if (path.empty() || read_whole_file(path, 64, &bytes) != WholeFile::Read) return false;
  if (bytes.size() != TOURNAMENT_MARK_SIZE) return false;
  decode_tournament_mark(byte_at(bytes, 0), mark);
  // The mark is already filled in when a number of 0 or less gives false, so callers must go by
  // the result and not by the fields.
  return mark->tournament > 0;
}

TournamentStanding tournament_standing(int32_t mark, int32_t ours) {
  if (mark <= 0 || ours <= 0) return TournamentStanding::Unmarked;
  if (mark == ours) return TournamentStanding::Current;
  return mark < ours ? TournamentStanding::Older : TournamentStanding::Newer;
}
