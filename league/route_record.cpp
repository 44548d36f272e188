// The routing stamp's coding and the ROUTEINF.DAT file.
#include "league/route_record.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/game.h"
#include "core/report.h"
#include "core/shared_file.h"
#include "core/text.h"
#include "league/league_job.h"

// The offsets in encode_route_record and decode_route_record are running sums of these widths, so
// a changed width means changing both functions.
static_assert(ROUTE_RECORD_SIZE == 9 + 9 + 4 + 4 + 4 + 6 + 2 + 2, "RouteRecord is 40 bytes");


namespace {

// Clearing the field first leaves no stale bytes after the text; copying at most width - 1 bytes
// keeps the last one NUL, so longer text is cut.
void put_text(uint8_t* p, size_t width, const char* text) {
  std::memset(p, 0, width);
  std::memcpy(p, text, strnlen(text, width - 1));
}
// The last byte of the field is never taken as text, so nine bytes without a NUL give eight
// characters. `out` needs room for `width` bytes.
void get_text(const uint8_t* p, size_t width, char* out) {
  size_t n = strnlen(reinterpret_cast<const char*>(p), width - 1);
  std::memcpy(out, p, n);
  std::memset(out + n, 0, width - n);
}

void report_routeinf_error(const LeagueJob& job, const std::string& path) {
  job.report.tell(formatted("`BRIGHT RED`ERROR OPENING %s\n\r", path.c_str()), "ERROR Opening: ROUTEINF.DAT file");
}

}  // namespace

void encode_route_record(const RouteRecord& r, uint8_t out[ROUTE_RECORD_SIZE]) {
  put_text(out + 0, 9, r.packet_date);
  put_text(out + 9, 9, r.packet_time);
  put_le32(out + 18, r.created);
  put_le32(out + 22, r.arrived);
  put_le32(out + 26, r.route_seconds);
  put_text(out + 30, 6, r.version);
  put_le16(out + 36, r.bbs_number);
  put_le16(out + 38, r.reserved);
}

void decode_route_record(const uint8_t in[ROUTE_RECORD_SIZE], RouteRecord* r) {
  get_text(in + 0, 9, r->packet_date);
  get_text(in + 9, 9, r->packet_time);
  r->created = get_le32_signed(in + 18);
  r->arrived = get_le32_signed(in + 22);
  r->route_seconds = get_le32_signed(in + 26);
  get_text(in + 30, 6, r->version);
  r->bbs_number = get_le16_signed(in + 36);
  r->reserved = get_le16_signed(in + 38);
}

// Each half carries its own sign: -3725 leaves -1 hour and a remainder of -125 seconds, which is
// -2 minutes, so the text is "-01:-02".
std::string route_time_text(int32_t route_seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%2.2ld:%2.2ld", static_cast<long>(route_seconds / 3600),
                static_cast<long>((route_seconds % 3600) / 60));
  return buf;
}

bool make_routeinf_file(const LeagueJob& job) {
  std::string path = game_path("ROUTEINF.DAT");
  if (plat::file_exists(path)) return true;
  std::FILE* f = open_shared_stream(path, 0, SHARE_EXCLUSIVE_UPDATE);
  if (!f) {
    report_routeinf_error(job, path);
    return false;
  }
  // Two "0" characters read as the number 0x3030, 12336, which is far above the highest slot, 256.
  std::vector<char> zeros(ROUTEINF_SLOTS * ROUTE_RECORD_SIZE, '0');
  bool ok = std::fwrite(zeros.data(), 1, zeros.size(), f) == zeros.size();
  // The close comes first in the condition so that it runs even after a failed write; buffered
  // bytes may fail to reach the file only at this point.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) report_routeinf_error(job, path);
  return ok;
}

bool read_routeinf_slot(int number, RouteRecord* record) {
  if (number < 0 || !plat::is_regular_file(game_path("ROUTEINF.DAT"))) return false;
  std::FILE* f = open_shared_stream(game_path("ROUTEINF.DAT"), 0, SHARE_READ);
  if (!f) return false;
  uint8_t bytes[ROUTE_RECORD_SIZE];
  // There is no upper limit to check: a seek past the end succeeds, and the short read then gives
  // false. `record` is left untouched on failure.
  bool ok = std::fseek(f, static_cast<long>(number) * static_cast<long>(ROUTE_RECORD_SIZE), SEEK_SET) == 0 &&
            std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
  std::fclose(f);
  if (ok) decode_route_record(bytes, record);
  return ok;
}
