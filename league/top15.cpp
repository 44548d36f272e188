// The top-15 bulletins (players and BBSs, current and last tournament, each as
// plain .ASC and colour .ANS).
//
// Every text that comes from a file (handles, BBS names) goes into the
// bulletins through printable_text: a control character in a name must not
// reach the terminal of whoever reads the bulletin.  Line feeds of the
// bulletins are stored as CR LF, as the BBS's readers expect.
#include <cinttypes>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "core/text.h"
#include "gamesdk/league_config.h"
#include "records/bbs_ranking.h"
#include "league/league_jobs.h"
#include "league/scoreboard_html.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "core/shared_file.h"
#include "league/league_job.h"

namespace {

constexpr int kTopRows = 15;
// One short of the 80 columns of the screen, so that the line feed after the rule does not follow
// a wrap.
constexpr int kRuleWidth = 79;
constexpr int kNameWidth = 40;  // the widest BBS name (the kit's system name)

// ---- The banners: a title box on rows 1 to 5 with block lettering, the
// caption on row 6.  Built once from a small font and then fixed text.

// Glyphs five pixels high, drawn in three text rows with half blocks.
struct Glyph {
  char letter;
  const char* rows[5];
};
// The blank has to stay last, since glyph_of falls back on the last entry for a letter it does not
// find. The five rows of a letter are equally long, because lettering_row takes the width from the
// first.
const Glyph kFont[] = {
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}}, {'O', {"###", "#.#", "#.#", "#.#", "###"}},
    {'P', {"###", "#.#", "###", "#..", "#.."}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'5', {"###", "#..", "###", "..#", "###"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'A', {"###", "#.#", "###", "#.#", "#.#"}}, {'Y', {"#.#", "#.#", "###", ".#.", ".#."}},
    {'E', {"###", "#..", "###", "#..", "###"}}, {'R', {"###", "#.#", "##.", "#.#", "#.#"}},
    {'S', {"###", "#..", "###", "..#", "###"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'\'', {"#", "#", ".", ".", "."}},          {' ', {"..", "..", "..", "..", ".."}},
};

const Glyph& glyph_of(char c) {
  for (const Glyph& g : kFont)
    if (g.letter == c) return g;
  return kFont[sizeof kFont / sizeof kFont[0] - 1];
}

// Rows and columns outside the glyph count as unlit. Row 5 does get asked for: the third text row
// covers pixel rows 4 and 5.
bool pixel(const Glyph& g, int row, size_t column) {
  return row < 5 && column < std::strlen(g.rows[row]) && g.rows[row][column] == '#';
}

// Text row `text_row` (0 to 2) of the lettering of `word`.
std::string lettering_row(const char* word, int text_row) {
  std::string out;
  for (const char* p = word; *p; ++p) {
    const Glyph& g = glyph_of(*p);
    size_t width = std::strlen(g.rows[0]);
    for (size_t x = 0; x < width; ++x) {
      // Each text row packs two pixel rows into one CP437 character: 219 is both halves, 223 the
      // upper, 220 the lower. The T begins with ### over .#., which gives 223 219 223.
      bool top = pixel(g, text_row * 2, x), bottom = pixel(g, text_row * 2 + 1, x);
      out += static_cast<char>(top && bottom ? 219 : top ? 223 : bottom ? 220 : ' ');
    }
    // A blank column goes between letters but not after the last, so that the size of the row is
    // the true width to centre.
    if (p[1]) out += ' ';
  }
  return out;
}

std::string make_banner(const char* lettering, const char* list, const char* set) {
  constexpr int kLeft = 2, kWidth = 78;  // the box spans columns 2 to 79
  std::string b = "\033[40m\033[2J\033[1;1H\033[0;1;34m";
  // From column 1, one step to the right reaches column 2, where the box begins.
  b += "\033[" + std::to_string(kLeft - 1) + "C";
  b += static_cast<char>(201);
  b += std::string(kWidth - 2, static_cast<char>(205));
  b += static_cast<char>(187);
  int letters = static_cast<int>(lettering_row(lettering, 0).size());
  // Centres the lettering in the 76 columns inside the box: TOP 15 PLAYERS is 53 wide and is set
  // in by 11, TOP 15 BBS'S is 43 wide and is set in by 16.
  int indent = (kWidth - 2 - letters) / 2;
  for (int row = 0; row < 3; ++row) {
    b += "\033[" + std::to_string(row + 2) + ";" + std::to_string(kLeft) + "H\033[0;1;34m";
    b += static_cast<char>(186);
    // The cursor stands in column 3 after the left edge. Saving it there lets the right edge be
    // drawn 76 columns further on, in column 79, before the lettering is placed from the saved
    // spot.
    b += "\033[s\033[" + std::to_string(kWidth - 2) + "C";
    b += static_cast<char>(186);
    b += "\033[u\033[" + std::to_string(indent) + "C\033[0;1;36m";
    b += lettering_row(lettering, row);
  }
  b += "\033[5;" + std::to_string(kLeft) + "H\033[0;1;34m";
  b += static_cast<char>(200);
  b += std::string(kWidth - 2, static_cast<char>(205));
  b += static_cast<char>(188);
  std::string caption = std::string("Top 15 ") + game_identity.title + " " + list + " in the " + set +
                        " Tournament";
  // Columns count from 1: a caption of 40 characters leaves 40 over, half of which is 20, and so
  // starts in column 21.
  int column = (80 - static_cast<int>(caption.size())) / 2 + 1;
  // The only line feed of the banner already has its CR, because the callers put the banner in
  // front of text that went through crlf and do not convert it again.
  b += "\033[6;" + std::to_string(column) + "H\033[0;1;37m" + caption + "\033[0m\r\n";
  return b;
}

// The game title goes into all four texts at the first call; a title changed later would no longer
// show. The index is 0 or 1 for players and 2 or 3 for BBSs, the odd one being the last set.
const std::string& banner(bool players, bool last) {
  static const std::string kBanners[4] = {
      make_banner("TOP 15 PLAYERS", "Players", "Current"),
      make_banner("TOP 15 PLAYERS", "Players", "Last"),
      make_banner("TOP 15 BBS'S", "BBS's", "Current"),
      make_banner("TOP 15 BBS'S", "BBS's", "Last"),
  };
  return kBanners[(players ? 0 : 2) + (last ? 1 : 0)];
}

// ---- Bulletin files.

struct BulletinPaths {
  std::string players_plain, players_colour, bbss_plain, bbss_colour;
};

// The four paths fill BulletinPaths by position. All are strings, so a changed order of the fields
// would still compile and swap the files.
BulletinPaths bulletin_paths(bool last) {
  std::string stem = last ? "LST15" : "TOP15";
  return {game_path(stem + "PLY.ASC"), game_path(stem + "PLY.ANS"), game_path(stem + "BBS.ASC"),
          game_path(stem + "BBS.ANS")};
}

// Text as a text-mode file stores it: each line feed as CR LF.
std::string crlf(const std::string& text) {
  std::string out;
  // Room for one CR to every sixteen bytes; a text with more line feeds merely grows.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Expects bare line feeds: a CR already in front of one would be doubled.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void append_format(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string* out, const char* format, ...) {
  // vsnprintf cuts at 511 characters, so this is meant for single rows and not for whole texts.
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  *out += line;
}

// A bulletin is written whole in one exclusive open; one that cannot be made
// is reported and the others are still written.
// The job then ends as a failure.
void write_bulletin(LeagueJob& job, const std::string& path, const std::string& bytes) {
  // Cleared so that a short write that sets no error is not explained by a leftover one.
  errno = 0;
  int fd = open_shared_handle(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE);
  bool ok = fd >= 0 && plat::write_fd(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  // Taken before close_file, which may change errno.
  const int error = errno;
  if (fd >= 0) plat::close_file(fd);
  if (ok) return;
  const std::string why = plat::error_text(error);
  job.report.tell(formatted("`bright red`Unable to write %s: %s\n\r", path.c_str(), why.c_str()),
                  "Unable to write " + path + ": " + why);
  job.report.count_failure();
}

std::string shown_name(const Site& site, int16_t number) { return printable_text(bbs_name(site, number), kNameWidth); }

void write_player_bulletins(LeagueJob& job, const BulletinPaths& paths, bool last) {
  job.report.say("`Cyan`Opening new player score bulletins ...\n\r");
  job.report.say("`Cyan`Writing player score files ..");
  std::string colour = banner(true, last);
  std::string plain;
  append_format(&plain,
                last ? "\n\n          *** Top 15 Players of the Last %s Game ***\n\n"
                     : "\n\n          *** Top 15 Players of the Current %s Game ***\n\n",
                game_identity.title);
  std::string body_colour, body_plain;
  append_format(&body_colour, "\n  \033[0;1;37m%-5s %-20s %-10s %-35s\n", "Rank", "Player's Handle",
                "  Wealth", "     BBS Name");
  append_format(&body_plain, "  %-5s %-20s %-10s %-35s\n", "Rank", "Player's Handle", "  Wealth",
                "     BBS Name");
  body_colour += "\033[0;36m" + std::string(kRuleWidth, static_cast<char>(196)) + "\n";
  body_plain += std::string(kRuleWidth, '-') + "\n";
  int rank = 0;
  // The caller loaded the directory in order of wealth, so the position in it is the rank; fewer
  // than fifteen players simply give fewer rows.
  for (const PlayerEntry& entry : player_directory) {
    if (rank == kTopRows) break;
    ++rank;
    PlayerRecord record;
    if (load_player(&record, entry.account, TARGET_PLAYER_FILE) != 0) {
      // The record went away since the directory was read: show what was read.
      std::memcpy(record.handle, entry.handle, sizeof record.handle);
      record.wealth = entry.wealth;
      record.home_bbs = entry.home_bbs;
    }
    // One less than the field, which leaves out the byte for the closing NUL.
    std::string handle = printable_text(record.handle, sizeof record.handle - 1);
    std::string home = shown_name(job.site, record.home_bbs);
    unsigned long wealth = record.wealth;
    append_format(&body_colour,
                  "  \033[0;1;37m%3d   \033[0;36m%-20s \033[0;1;34m$\033[0;36m%10lu   \033[0;34m%-35.35s\n",
                  rank, handle.c_str(), wealth, home.c_str());
    append_format(&body_plain, "  %3d   %-20s $%10lu   %-35.35s\n", rank, handle.c_str(), wealth,
                  home.c_str());
    job.report.say("`Cyan`.");
  }
  job.report.say("`Cyan`\n\r");
  write_bulletin(job, paths.players_plain, crlf(plain + body_plain));
  write_bulletin(job, paths.players_colour, colour + crlf(body_colour));
}

void write_bbs_bulletins(LeagueJob& job, const BulletinPaths& paths, bool last) {
  job.report.say("`Cyan`Opening new BBS score files...\n\r");
  job.report.say("`Cyan`Writing new BBS score files ..");
  std::string colour = banner(false, last);
  std::string plain;
  append_format(&plain,
                last ? "\n\n          *** Top 15 BBSs of the Last %s Game ***\n\n"
                     : "\n\n          *** Top 15 BBSs of the Current %s Game ***\n\n",
                game_identity.title);
  std::string body_colour, body_plain;
  append_format(&body_colour, "\n  \033[0;1;37m%-5s %-35s %-15s %-15s\n", "Rank", "BBS Name",
                "Total Players", "Average Wealth");
  append_format(&body_plain, "  %-5s %-35s %-15s %-15s\n", "Rank", "BBS Name", "Total Players",
                "Average Wealth");
  body_colour += "\033[0;36m" + std::string(kRuleWidth, static_cast<char>(196)) + "\n";
  body_plain += std::string(kRuleWidth, '-') + "\n";
  int rank = 0;
  // The list must already be ranked by the caller: rows are numbered in the order they stand.
  for (const BbsEntry& entry : bbs_list) {
    if (rank == kTopRows) break;
    ++rank;
    std::string name = shown_name(job.site, entry.number);
    long players = static_cast<long>(entry.players);
    // The BBS rows have always shown the wealth as a signed number.
    long wealth = static_cast<int32_t>(entry.wealth);
    append_format(&body_colour,
                  "  \033[0;37m%3d   \033[0;36m%-35s %10ld        \033[0;34m$\033[0;36m%10ld \n", rank,
                  name.c_str(), players, wealth);
    append_format(&body_plain, "  %3d   %-35s %10ld        $%10ld \n", rank, name.c_str(), players, wealth);
    job.report.say("`Cyan`.");
  }
  job.report.say("`Cyan`\n\r");
  write_bulletin(job, paths.bbss_colour, colour + crlf(body_colour));
  write_bulletin(job, paths.bbss_plain, crlf(plain + body_plain));
}

}  // namespace

// Takes the configured length; the overload below lets a caller give another. The length matters
// to the HTML page alone.
void make_top15_bulletins(LeagueJob& job, int last) { make_top15_bulletins(job, last, job.site.config.length); }

// The steps depend on each other. The player bulletins take their ranks from the directory's
// wealth order, so they are written before it is loaded again by BBS for rank_bbs_list, and the
// BBS bulletins need the list which that call ranks.
void make_top15_bulletins(LeagueJob& job, int last, int length) {
  // Any value other than 1 means the current set.
  bool last_set = (last == 1);
  load_player_directory(ORDER_BY_WEALTH);
  job.report.say("`Bright cyan`Creating Top 15 Bulletins for the Tournament.\n\r\n\r");
  BulletinPaths paths = bulletin_paths(last_set);
  job.report.say("`Cyan`Removing old files...\n\r");
  // The old bulletins go first, so that one which cannot be written afterwards is missing rather
  // than out of date.
  for (const std::string* p : {&paths.bbss_colour, &paths.players_colour, &paths.bbss_plain, &paths.players_plain})
    plat::remove_file(*p);
  write_player_bulletins(job, paths, last_set);
  load_player_directory(ORDER_BY_BBS);
  job.report.say("`Cyan`Calculating top BBSs...\n\r");
  rank_bbs_list(job.site, 1);
  write_bbs_bulletins(job, paths, last_set);
  // Comes after the four bulletins, so that trouble with the page does not keep them from being
  // written.
  write_html_scoreboard(job, last_set, length);
  job.report.say("`Cyan`Closing all files...\n\r");
  job.report.say("`Cyan`All finished creating score files\n\r");
}
