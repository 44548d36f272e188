// The league table: gathering it from the files, the console's lines, the
// page, and the inbound job's note on each package's signature.
#include "league/league_health.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "core/game.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_signature.h"
#include "league/route_record.h"
#include "league/scoreboard_html.h"
#include "records/player_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"

namespace {

// The 64-bit type matters: civil_seconds multiplies a day count by it, and add_stamp divides by it
// to get whole days, so neither step is done in plain int.
constexpr int64_t kDay = 24 * 3600;
// A log line and a reason file of one refusal are written within moments.
constexpr int64_t kSameRefusalSeconds = 120;
// How much of the end of each log the table reads: weeks of a busy hub.
constexpr int64_t kLogTailBytes = 8ll * 1024 * 1024;
// parse_refusal_log_line compares these with strcmp, so the spelling and the capitals must match
// the log's exactly; the index plus one is the month number.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string signing_path() { return game_path(league_file_name("L.DAT")); }

// Days since 1 January 1970 in the Gregorian calendar. Years are counted from March, so a leap day
// falls at the end of its year. For 1970-01-01 the year becomes 1969: era 4, yoe 369, doy 306, doe
// 135080, and 4 * 146097 + 135080 - 719468 = 0. The day is not held against the month's length: 31
// February of a common year comes out as 3 March.
int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  // C++ division rounds toward zero, so a negative year is first lowered by 399 to round down to
  // the right 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The local wall clock counted as if it had no time zone. It compares with the times parsed from
// logs, reason files and stamps, which are counted the same way, but not with plat::now_seconds.
int64_t civil_now(const plat::LocalTime& t) {
  return civil_seconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The same layout that parse_mmddyy_time reads, with the year cut to two digits.
std::string mmddyy_time(const plat::LocalTime& t) {
  return formatted("%02d/%02d/%02d %02d:%02d:%02d", t.month, t.day, t.year % 100, t.hour, t.minute, t.second);
}

// A string shorter than `head` compares unequal, so no length check is needed first.
bool starts_with(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// The text after "Key:" on the line of `text` that starts with it.
std::optional<std::string> field(const std::string& text, const std::string& key) {
  // The first line that starts with the key wins. A key with nothing but blanks after it gives an
  // empty string, while a missing key gives nullopt; parse_refused_reason tells the two apart.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (starts_with(line, key)) {
      size_t from = line.find_first_not_of(' ', key.size());
      return from == std::string::npos ? std::string() : line.substr(from);
    }
    at = end + 1;
  }
  return std::nullopt;
}

// ---- The signing notes.

const char* signing_word(SigningState s) {
  // These words are the format of the notes file: write_signing_notes writes them and
  // read_signing_notes compares against them, so changing one makes the notes already on disk
  // unreadable. The states without a word are not kept in the file.
  switch (s) {
    case SigningState::Signs: return "signed";
    case SigningState::Unsigned: return "unsigned";
    case SigningState::BadSignature: return "badsig";
    default: return "";
  }
}

// `judged` is in seconds since 1970 from the system clock. It goes to the file and back, but the
// table shows only the state.
struct SigningNote {
  SigningState state = SigningState::NotKnown;
  int64_t judged = 0;
};

// Notes by league number. A file that is absent or cannot be read whole gives an empty map, and if
// a number occurs twice the later line stands. note_package_signing writes the file anew from this
// map, so a line skipped here is gone after the next note.
std::map<int, SigningNote> read_signing_notes() {
  std::map<int, SigningNote> notes;
  std::string text;
  if (read_whole_file(signing_path(), 1024 * 1024, &text) != WholeFile::Read) return notes;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    char word[16] = {};
    int number = 0;
    long long judged = 0;
    std::string line = text.substr(at, end - at);
    // Moved on before the tests below, so that a skipped line cannot hold the loop in place.
    at = end + 1;
    if (line.empty() || line[0] == ';') continue;
    // All three fields must be there; the width 15 leaves room in `word` for the closing zero.
    if (std::sscanf(line.c_str(), "%d %15s %lld", &number, word, &judged) != 3) continue;
    SigningNote note;
    note.judged = judged;
    for (SigningState s : {SigningState::Signs, SigningState::Unsigned, SigningState::BadSignature})
      if (std::strcmp(word, signing_word(s)) == 0) note.state = s;
    // A word that matches none of the three leaves the state NotKnown, and the line is dropped.
    if (note.state != SigningState::NotKnown) notes[number] = note;
  }
  return notes;
}

// Writes the whole file each time, in ascending league number because the map is ordered. The
// notes must hold one of the three states that have a word, as those from signing_of and
// read_signing_notes do; an empty word would make the line unreadable.
bool write_signing_notes(const std::map<int, SigningNote>& notes) {
  std::string text =
      "; The latest league package judged here from each BBS: its league number, whether it came\n"
      "; signed (signed, unsigned, badsig) and when it was judged (seconds since 1970).\n";
  for (const auto& [number, note] : notes)
    text += std::to_string(number) + " " + signing_word(note.state) + " " + std::to_string(note.judged) + "\n";
  return write_whole_file(signing_path(), text, WriteFlush::Buffered, signing_path() + ".TMP") == WholeWrite::Written;
}

// The BBS a package's routing stamp names; -1 when it has none.
int stamp_maker(const std::string& quarantine, const PackageMembers& members) {
  // Members are looked up by their upper-case name; the value found is the name the file is opened
  // by.
  auto it = members.find(upper(league_file_name("R.DAT")));
  if (it == members.end()) return -1;
  std::string bytes;
  // Besides a missing file it is the byte count that decides, so decode_route_record gets a full
  // ROUTE_RECORD_SIZE bytes or is not called.
  if (read_whole_file(quarantine + it->second, ROUTE_RECORD_SIZE, &bytes) == WholeFile::NotFound ||
      bytes.size() < ROUTE_RECORD_SIZE)
    return -1;
  RouteRecord r;
  decode_route_record(reinterpret_cast<const uint8_t*>(bytes.data()), &r);
  return r.bbs_number;
}

// Whether a judged package came signed.  A signed league's verdict says so
// for a package it took; one it refused for another reason than its
// signature (too old, say) may still carry a good one.  A league without
// keys checks no signature: one carried counts as signed.
SigningState signing_of(const Site& site, const std::string& quarantine, const PackageMembers& members,
                        const PackageVerdict& verdict) {
  // The order of these tests carries the answer: the verdict's own word first, then whether a
  // signature file is there at all, then whether the league has keys to check it with.
  if (verdict.is_signed) return SigningState::Signs;
  if (!members.count(upper(package_signature_name()))) return SigningState::Unsigned;
  if (!site.is_signed()) return SigningState::Signs;
  // In a signed league, a package that was taken and carries a signature the verdict did not count
  // is noted as bad without another check. Only a refused package has its signature checked again
  // below.
  if (verdict.accepted) return SigningState::BadSignature;
  return check_package_signature(site, quarantine, members).check == SignatureCheck::Valid ? SigningState::Signs
                                                                                     : SigningState::BadSignature;
}

// ---- Refused packages.

std::vector<RefusedPackage> reason_files() {
  // Reads one refusal from each reason file; a file that cannot be read whole or lacks a needed
  // field is passed over, and no directory means no refusals.
  std::vector<RefusedPackage> out;
  const std::string dir = refused_directory();
  if (!plat::is_directory(dir)) return out;
  for (const std::string& name : plat::list_directory(dir, std::string("*") + REFUSED_REASON_SUFFIX)) {
    std::string text;
    RefusedPackage r;
    if (read_whole_file(dir + name, 64 * 1024, &text) == WholeFile::Read && parse_refused_reason(text, &r))
      out.push_back(r);
  }
  return out;
}

// Returns the end of a log as whole lines, or an empty string if it cannot be opened or read. Of a
// log of 10 MiB it reads from offset 2 MiB, the last 8 MiB.
std::string log_tail(const std::string& path) {
  plat::OpenError error;
  // DenyNone, so that reading the table does not shut out a job that is writing to the same log.
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &error);
  if (fd < 0) return "";
  int64_t length = plat::file_length_fd(fd);
  int64_t from = length > kLogTailBytes ? length - kLogTailBytes : 0;
  std::string bytes(static_cast<size_t>(length > from ? length - from : 0), '\0');
  long n = bytes.empty() ? 0 : plat::read_at(fd, from, bytes.data(), bytes.size());
  plat::close_file(fd);
  // The read may bring fewer bytes than asked for, or fail with a negative count; the buffer is
  // cut to what really came.
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (from > 0) {
    size_t first = bytes.find('\n');  // the line the tail begins inside
    // That first line is dropped, since its beginning is missing. With no line end in the tail
    // nothing is left.
    bytes.erase(0, first == std::string::npos ? bytes.size() : first + 1);
  }
  return bytes;
}

// `now` is needed because the log lines carry no year; parse_refusal_log_line works it out from
// this moment.
std::vector<RefusedPackage> log_refusals(int64_t now) {
  std::vector<RefusedPackage> out;
  for (const std::string& name : plat::list_directory(game_dir, "QEL*.LOG")) {
    std::string text = log_tail(game_path(name));
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      RefusedPackage r;
      if (parse_refusal_log_line(text.substr(at, end - at), now, &r)) out.push_back(r);
      at = end + 1;
    }
  }
  return out;
}

// The sender is not compared. Times 120 seconds apart still count as one refusal, 121 do not.
bool same_refusal(const RefusedPackage& a, const RefusedPackage& b) {
  return a.name == b.name && a.why == b.why && std::llabs(a.at - b.at) <= kSameRefusalSeconds;
}

// The refusals of the window, each once: a reason file, or a log line that
// no reason file tells (its package was moved out of REFUSED, or could not
// be moved there).
std::vector<RefusedPackage> recent_refusals(int64_t now) {
  std::vector<RefusedPackage> all;
  for (const RefusedPackage& r : reason_files())
    if (now - r.at <= LEAGUE_REFUSED_WINDOW_SECONDS) all.push_back(r);
  // Sized before the log is read, so it covers the reason files only. Log lines appended to `all`
  // further down lie past its end and are never matched against each other.
  std::vector<bool> matched(all.size(), false);
  for (const RefusedPackage& r : log_refusals(now)) {
    if (now - r.at > LEAGUE_REFUSED_WINDOW_SECONDS) continue;
    bool told = false;
    for (size_t i = 0; i < matched.size() && !told; ++i)
      if (!matched[i] && same_refusal(all[i], r)) told = matched[i] = true;
    if (!told) all.push_back(r);
  }
  return all;
}

// ---- The rows.

LinkKeyState key_state(const Site& site, int number, bool this_bbs) {
  // Without league keys there is nothing to look up, so this comes before the other states.
  if (!site.is_signed()) return LinkKeyState::LeagueUnsigned;
  bool listed = false;
  for (const ListedKey& k : site.keys)
    if (k.number == number) listed = true;
  const PublicKey* usable = site.key_of(number);
  // key_of gives no key both for a BBS that is not in the list and for one whose entry cannot be
  // used; `listed` tells these apart.
  if (!usable) return listed ? LinkKeyState::NotUsable : LinkKeyState::NotListed;
  if (this_bbs) {
    SecretKey secret;
    PublicKey own{};
    // Compared only when the own key can be read. If it cannot, the row stays Listed and
    // own_signing shows the missing key in the Signing column.
    if (read_league_key(&secret, &own) == KeyRead::Ok && own != *usable) return LinkKeyState::OtherThanOwn;
  }
  return LinkKeyState::Listed;
}

// This BBS's own state comes from whether its key file can be read, not from the notes, which tell
// of packages judged here.
SigningState own_signing() {
  SecretKey secret;
  PublicKey own{};
  return read_league_key(&secret, &own) == KeyRead::Ok ? SigningState::Signs : SigningState::NoOwnKey;
}

// Fills a row from the latest routing stamp kept for that BBS. The caller must have checked that
// the slot really belongs to it.
void add_stamp(const RouteRecord& slot, int64_t today, LeagueHealthRow* row) {
  row->heard = true;
  const std::string date = printable_text(slot.packet_date, sizeof slot.packet_date);
  row->made = date + " " + printable_text(slot.packet_time, sizeof slot.packet_time);
  // Without a recorded arrival the column stays blank instead of showing a date in 1970.
  if (slot.arrived > 0) row->arrived = mmddyy_time(plat::local_time_at(slot.arrived));
  // The version may fill its field without a closing zero, so its length is bounded by the field's
  // size.
  row->version = std::string(slot.version, strnlen(slot.version, sizeof slot.version));
  row->other_version = row->version != game_identity.version;
  int64_t made = 0;
  if (parse_mmddyy_time(date, &made)) {
    // Counts whole days between the dates, less the one night a package may take. Seen on the
    // 10th, a package made on the 9th gives 0, one made on the 7th gives 2, and one made on the
    // 10th gives -1, which becomes 0. Only the date is parsed, so the hour plays no part.
    int64_t nights = today / kDay - made / kDay - 1;
    row->nights_late = nights > 0 ? static_cast<int>(nights) : 0;
  }
}

// Charges each refusal to the BBS whose address handed the package over, whereas the signing notes
// go by the BBS that made it. A refusal whose sender has no row is only counted. The rows must all
// be in place beforehand.
void add_refusals(const Site& site, const std::vector<RefusedPackage>& refusals, LeagueHealth* health) {
  // Points into `refusals`, which must not change while this runs.
  std::map<int, const RefusedPackage*> latest;
  for (const RefusedPackage& r : refusals) {
    PackageSender sender = sender_of_address(site, r.from);
    LeagueHealthRow* row = nullptr;
    for (LeagueHealthRow& candidate : health->rows)
      if (sender.member && candidate.number == sender.number) row = &candidate;
    if (!row) {
      ++health->refused_unattributed;
      continue;
    }
    ++row->refused;
    // With equal times the one later in the list wins; recent_refusals puts log lines after reason
    // files.
    if (!latest.count(row->number) || latest[row->number]->at <= r.at) {
      latest[row->number] = &r;
      row->latest_reason = r.why;
    }
  }
}

// A negative count means no usable date: "not known" if a stamp was there, "-" if the BBS was
// never heard from. Zero must be told from negative, so the order of the tests counts.
std::string late_text(const LeagueHealthRow& r) {
  if (r.this_bbs) return "";
  if (r.nights_late < 0) return r.heard ? "not known" : "-";
  if (r.nights_late == 0) return "on time";
  return std::to_string(r.nights_late) + (r.nights_late == 1 ? " night" : " nights");
}

std::string made_text(const LeagueHealthRow& r) {
  if (r.this_bbs) return "this BBS";
  return r.heard ? r.made : "never heard from";
}

// The star is explained by version_legend, which is shown only when some row has one.
std::string version_text(const LeagueHealthRow& r) { return r.version + (r.other_version ? "*" : ""); }

const char* key_text(LinkKeyState k) {
  switch (k) {
    case LinkKeyState::LeagueUnsigned: return "none (unsigned league)";
    case LinkKeyState::Listed: return "listed";
    case LinkKeyState::NotListed: return "not listed";
    case LinkKeyState::NotUsable: return "not usable";
    case LinkKeyState::OtherThanOwn: return "not QEL_ZR.KEY's";
  }
  return "";
}

// Words for the reader only. They differ from those of signing_word, so they can be reworded
// without touching the notes file.
const char* signing_text(SigningState s) {
  switch (s) {
    case SigningState::NotKnown: return "not known";
    case SigningState::Signs: return "signs";
    case SigningState::Unsigned: return "unsigned";
    case SigningState::BadSignature: return "bad signature";
    case SigningState::NoOwnKey: return "no key (KEYGEN)";
  }
  return "";
}

bool any_other_version(const LeagueHealth& h) {
  for (const LeagueHealthRow& r : h.rows)
    if (r.other_version) return true;
  return false;
}

std::string version_legend() {
  return std::string("* another version than this BBS's ") + game_identity.version;
}

// The 7 days are written out here, in the page's table head and in the console's column line; a
// change of LEAGUE_REFUSED_WINDOW_SECONDS has to reach all three.
std::string unattributed_text(int count) {
  return std::to_string(count) + " package(s) refused in the last 7 days came from no BBS of the league.";
}

// Two lines on the console, one paragraph on the page.
const char* const kVisibility[] = {"A BBS sees only the packages that reach it: the League Coordinator's",
                                   "table is the one that sees the whole league."};

std::string without_trailing_blanks(std::string line) {
  // For a line of blanks alone the search gives npos, which plus one wraps to 0, so the whole line
  // is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// ---- The page.

void add_cell(std::string* out, const std::string& text, const char* css = nullptr) {
  *out += css ? std::string("<td class=\"") + css + "\">" : std::string("<td>");
  *out += html_text(text) + "</td>";
}

void add_rows(std::string* out, const LeagueHealth& h) {
  *out += "<div class=\"table\"><table id=\"league\">\n<thead><tr><th class=\"n\">#</th><th>BBS Name</th>"
          "<th>Last Package Made</th><th>Arrived Here</th><th>Late</th><th>Version</th><th>Key</th>"
          "<th>Signing</th><th class=\"n\">Refused (7 days)</th><th>Latest Reason</th></tr></thead>\n<tbody>\n";
  // The cells must follow the order of the ten headings above; the row for an empty league spans
  // the same ten columns.
  for (const LeagueHealthRow& r : h.rows) {
    *out += formatted("<tr><td class=\"n rank\">%d</td>", r.number);
    add_cell(out, r.name);
    add_cell(out, made_text(r), "nw");
    add_cell(out, r.arrived, "nw");
    add_cell(out, late_text(r), r.nights_late > 0 ? "nw time" : "nw");
    add_cell(out, version_text(r), "ver");
    add_cell(out, key_text(r.key));
    add_cell(out, signing_text(r.signing));
    *out += formatted("<td class=\"n\">%d</td>", r.refused);
    add_cell(out, r.latest_reason);
    *out += "</tr>\n";
  }
  if (h.rows.empty()) *out += "<tr><td colspan=\"10\">This BBS is in no league (no INTERBBS.CFG).</td></tr>\n";
  *out += "</tbody></table></div>\n";
}

}  // namespace

// Does not check its arguments: a second of 60 simply runs on into the next minute.
int64_t civil_seconds(int year, int month, int day, int hour, int minute, int second) {
  return days_from_civil(year, month, day) * kDay + hour * 3600 + minute * 60 + second;
}

// Reads "MM/DD/YY", alone or with "HH:MM:SS"; a date alone means midnight. Two-digit years below
// 70 belong to 2000, so 69 is 2069 and 70 is 1970. `at` is set only on success, and text after the
// last field is ignored.
bool parse_mmddyy_time(const std::string& text, int64_t* at) {
  int m = 0, d = 0, y = 0, hh = 0, mm = 0, ss = 0;
  int n = std::sscanf(text.c_str(), "%2d/%2d/%2d %2d:%2d:%2d", &m, &d, &y, &hh, &mm, &ss);
  // Four or five fields mean a time broken off midway, which is turned down.
  if (n != 3 && n != 6) return false;
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 0 || hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 60)
    return false;
  *at = civil_seconds(y < 70 ? 2000 + y : 1900 + y, m, d, hh, mm, ss);
  return true;
}

// The date is parsed last, after the needed fields are found, so on failure `out` is left as it
// was. The sender may be missing.
bool parse_refused_reason(const std::string& text, RefusedPackage* out) {
  std::optional<std::string> name = field(text, "File:"), from = field(text, "From:"),
                             when = field(text, "Refused:"), why = field(text, "Reason:");
  if (!name || !when || !why || !parse_mmddyy_time(*when, &out->at)) return false;
  out->name = *name;
  // "not known (...)" when no FROMBBS.DAT was read: no address.
  out->from = from && !starts_with(*from, "not known") ? *from : "";
  out->why = *why;
  return true;
}

bool parse_refusal_log_line(const std::string& line, int64_t now, RefusedPackage* out) {
  // "> 03 Jan 05:10:02 QEL_ZR Package NAME from ADDR refused: WHY; kept in REFUSED ..."
  int day = 0, hh = 0, mm = 0, ss = 0;
  char month[4] = {};
  int used = 0;
  // `%*s` skips the program's tag, and neither it nor `%n` counts toward the result, hence 5. If
  // the line ends before the tag is passed, `used` stays 0, which is why it is tested too.
  // Afterwards it is the offset of "Package".
  if (std::sscanf(line.c_str(), "> %2d %3s %2d:%2d:%2d %*s %n", &day, month, &hh, &mm, &ss, &used) != 5 || used == 0)
    return false;
  int m = 0;
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(month, kMonths[i]) == 0) m = i + 1;
  const std::string body = line.substr(static_cast<size_t>(used));
  const size_t refused = body.find(" refused: ");
  if (m == 0 || !starts_with(body, "Package ") || refused == std::string::npos) return false;
  // The last " from " before the refusal, so a package name that holds that word itself stays
  // whole.
  const size_t from = body.rfind(" from ", refused);
  // Searched from the end, so that a reason containing the same words is not cut short. The second
  // form is tried when this one is absent or stands before the refusal.
  size_t ends = body.rfind("; kept in REFUSED");
  if (ends == std::string::npos || ends < refused) ends = body.rfind("; could not be moved to REFUSED");
  // "Package " is 8 characters long, so a smaller position would overlap it and make the length of
  // the name wrap around.
  if (from == std::string::npos || from < 8 || ends == std::string::npos || ends < refused) return false;
  // The log has no year: the latest year that puts the line not after now.
  const int64_t now_day = now / kDay;
  int now_year = 1970;
  while (days_from_civil(now_year + 1, 1, 1) <= now_day) ++now_year;
  int64_t at = civil_seconds(now_year, m, day, hh, mm, ss);
  // A day of grace keeps a line stamped slightly ahead of now in this year. On 2 January 2025 a
  // line of 30 December is first taken as 2025, lies too far ahead and becomes 2024.
  if (at > now + kDay) at = civil_seconds(now_year - 1, m, day, hh, mm, ss);
  out->at = at;
  // The offsets are the lengths of "Package " (8), " from " (6) and " refused: " (10). In "Package
  // A.ZR from 1:2/3 refused: too old; kept in REFUSED" they stand at 0, 12 and 23, which gives
  // "A.ZR", "1:2/3" and "too old".
  out->name = body.substr(8, from - 8);
  out->from = body.substr(from + 6, refused - from - 6);
  // Made empty, as parse_refused_reason does, so both sources show a missing sender alike.
  if (out->from == "no sender") out->from.clear();
  out->why = body.substr(refused + 10, ends - refused - 10);
  return true;
}

// Gathers all that the console and the page show, in the order of the league's node list; it
// writes nothing. `now` is passed in, so ages, windows and the time shown rest on one moment.
LeagueHealth gather_league_health(const Site& site, const plat::LocalTime& now) {
  LeagueHealth h;
  h.title = game_identity.title;
  h.system_name = site.bbs_name;
  h.this_bbs = site.bbs_number;
  h.seen = mmddyy_time(now);
  const int64_t today = civil_now(now);
  const std::map<int, SigningNote> notes = read_signing_notes();
  for (const LeagueNode& node : site.netmail.nodes) {
    LeagueHealthRow row;
    row.number = node.number;
    row.name = bbs_name(site, node.number);
    row.this_bbs = node.number == site.bbs_number;
    row.key = key_state(site, node.number, row.this_bbs);
    RouteRecord slot;
    if (row.this_bbs) {
      row.version = game_identity.version;
      row.signing = own_signing();
    } else {
      // A slot that names another BBS, or none, is ignored and the row stays "never heard from".
      if (read_routeinf_slot(node.number, &slot) && slot.bbs_number == node.number) add_stamp(slot, today, &row);
      auto note = notes.find(node.number);
      if (note != notes.end()) row.signing = note->second.state;
    }
    h.rows.push_back(row);
  }
  // Only after the last row is added, since refusals are matched against the finished rows.
  add_refusals(site, recent_refusals(today), &h);
  return h;
}

// Two lines for each BBS and a third when it has a refusal to tell. The widths add up to 78 with a
// version of 7 characters, which keeps within the 79 dashes; names and times are both padded and
// cut to hold the columns.
std::vector<std::string> league_health_lines(const LeagueHealth& h) {
  std::vector<std::string> lines;
  lines.push_back(formatted("League table seen from BBS %d on %s", h.this_bbs, h.seen.c_str()));
  lines.push_back(formatted("%3s  %-18s %-17s  %-17s %-9s %s", "#", "BBS Name", "Last package made", "Arrived here",
                            "Late", "Version"));
  lines.push_back(formatted("     %-22s %-15s %s", "Key", "Signing", "Refused (7 days), latest reason"));
  lines.push_back(std::string(79, '-'));
  for (const LeagueHealthRow& r : h.rows) {
    const std::string name = printable_text(r.name.c_str(), 18);
    const std::string version = printable_text(version_text(r).c_str(), 7);
    lines.push_back(formatted("%3d  %-18.18s %-17.17s  %-17.17s %-9.9s %s", r.number, name.c_str(),
                              made_text(r).c_str(), r.arrived.c_str(), late_text(r).c_str(), version.c_str()));
    lines.push_back(formatted("     %-22s %-15s %d", key_text(r.key), signing_text(r.signing), r.refused));
    if (!r.latest_reason.empty())
      lines.push_back("       latest: " + printable_text(r.latest_reason.c_str(), 400));
  }
  if (h.rows.empty()) lines.push_back("This BBS is in no league (no INTERBBS.CFG).");
  if (any_other_version(h)) lines.push_back(version_legend());
  if (h.refused_unattributed > 0) lines.push_back(unattributed_text(h.refused_unattributed));
  for (const char* line : kVisibility) lines.push_back(line);
  for (std::string& line : lines) line = without_trailing_blanks(line);
  return lines;
}

// Builds the page as text and leaves the file to write_page. `updated` goes into the footer, while
// the time the table was seen comes from `h`.
std::string render_league_health_html(const LeagueHealth& h, const std::string& updated, bool link_scoreboard) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += html_text(h.title) + " &ndash; League Table";
  if (!h.system_name.empty()) page += " &ndash; " + html_text(h.system_name);
  // Ten columns: wider than the scoreboard's pages, words kept whole, the
  // times on one line; on a narrow screen the table scrolls in its box.
  page += std::string("</title>\n<style>") + html_page_style() +
          "main{max-width:160ch}#league td{overflow-wrap:normal}#league td.nw{white-space:nowrap}"
          "</style>\n</head>\n<body>\n<main>\n";
  page += "<header><h1>LEAGUE</h1><p>" + html_text(h.title) + " &ndash; the League Table</p>";
  if (!h.system_name.empty()) page += "<p>" + html_text(h.system_name) + "</p>";
  page += "</header>\n";
  page += formatted("<p class=\"facts\" id=\"seen\">Seen from BBS <b>%d</b> on <b>", h.this_bbs);
  page += html_text(h.seen) + "</b>.</p>\n<h2>The League's BBSs</h2>\n";
  add_rows(&page, h);
  if (any_other_version(h)) page += "<p>" + html_text(version_legend()) + "</p>\n";
  if (h.refused_unattributed > 0) page += "<p>" + html_text(unattributed_text(h.refused_unattributed)) + "</p>\n";
  page += "<p>" + html_text(std::string(kVisibility[0]) + " " + kVisibility[1]) + "</p>\n";
  if (link_scoreboard) page += "<p>The standings: <a href=\"TOP15.HTM\">TOP15.HTM</a>.</p>\n";
  page += "<footer>Written " + html_text(updated) + " by " + html_text(h.title) + ".</footer>\n";
  page += "</main>\n</body>\n</html>\n";
  return page;
}

namespace {

void write_page(LeagueJob& job, const LeagueHealth& health, const plat::LocalTime& now) {
  std::string path = html_page_path(job, LEAGUE_HEALTH_PAGE_NAME);
  // An empty path means there is no page to write; the console table is not affected.
  if (path.empty()) return;
  job.report.sayf("`Cyan`Writing the league table %s...\n\r", path.c_str());
  // Looked up at each writing, so the page links the scoreboard only when its file is there.
  bool top15 = plat::is_regular_file(scoreboard_directory(job.site) + SCOREBOARD_CURRENT_NAME);
  write_html_page(job, path, render_league_health_html(health, iso_date_time(now), top15));
}

}  // namespace

void show_league_health(LeagueJob& job) {
  const plat::LocalTime now = plat::local_time_now();
  LeagueHealth health = gather_league_health(job.site, now);
  job.report.say("`Bright cyan`The League Table\n\r\n\r");
  // The line is passed as an argument, not as the format, so a percent sign in a BBS name stays
  // plain text.
  for (const std::string& line : league_health_lines(health)) job.report.sayf("`cyan`%s\n\r", line.c_str());
  job.report.say("\n\r");
  write_page(job, health, now);
  job.report.note("Showing the league table");
}

void write_league_health_page(LeagueJob& job) {
  // Writes nothing when the HTML scoreboard is switched off or the BBS is in no league;
  // show_league_health makes no such test of its own.
  if (job.site.config.html_scoreboard == 0 || job.site.netmail.nodes.empty()) return;
  const plat::LocalTime now = plat::local_time_now();
  write_page(job, gather_league_health(job.site, now), now);
}

// Must run while the package's files are still in quarantine, because the stamp and the signature
// may be read from there. A package from a sender outside the league leaves no note.
void note_package_signing(const LeagueJob& job, const std::string& quarantine, const PackageMembers& members,
                          const PackageSender& sender, const PackageVerdict& verdict) {
  if (!sender.member) return;
  // The maker the verdict found goes before the one the stamp claims; with neither, or a number
  // out of range, nothing is noted.
  int maker = verdict.maker >= 0 ? verdict.maker : stamp_maker(quarantine, members);
  if (maker < 0 || maker > ROUTE_HIGHEST_BBS) return;
  SigningNote note;
  note.judged = plat::now_seconds();
  note.state = signing_of(job.site, quarantine, members, verdict);
  // The whole file is read, one entry replaced and all written back, so the other BBSs' notes are
  // kept. A failed write is only reported; it changes nothing about the package.
  std::map<int, SigningNote> notes = read_signing_notes();
  notes[maker] = note;
  if (!write_signing_notes(notes)) job.report.note("ERROR: Could not note a package's signature in QEL_ZR_L.DAT");
}
