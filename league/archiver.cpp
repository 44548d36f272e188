// Archivers and the archive listing.
#include "league/archiver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/byte_order.h"
#include "core/report.h"
#include "core/text.h"
#include "doorkit/door_kit.h"
#include "league/league_job.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kEntrySize = 46;
constexpr size_t kLongestComment = 0xffff;
constexpr unsigned kHostUnix = 3;
// Info-ZIP unzip's exit code for "the disk is (or was) full".
constexpr int kUnzipDiskFull = 50;
// What a file system keeps back besides the members' own bytes (blocks,
// directory entries).
constexpr uint64_t kRoomMargin = 1u << 20;

// Finds the end record at the back of the archive, checks the place it gives for the entry table,
// then walks that table entry by entry. Members are appended as they are read, so a failure midway
// leaves some behind; parse_archive_listing clears them. An archive with no entries succeeds with
// nothing listed.
bool parse_listing(const uint8_t* data, size_t length, std::vector<ArchiveMember>* members, std::string* error) {
  if (length < kEndSize) {
    *error = "too short to be a zip archive";
    return false;
  }
  // A comment can be at most 0xffff bytes, so the end record starts within the last 22 + 65535 =
  // 65557 bytes. The size check above keeps tail - kEndSize from going below zero.
  size_t tail = std::min(length, kEndSize + kLongestComment);
  const uint8_t* buf = data + (length - tail);
  // The end record is the last one whose comment reaches exactly to the end.
  long end = -1;
  for (long i = static_cast<long>(tail - kEndSize); i >= 0; --i) {
    // A signature inside a comment is passed over unless its own comment length also ends exactly
    // at the end. With no comment the first step, i = tail - 22, matches.
    if (get_le32(&buf[i]) == kEndSignature && i + kEndSize + get_le16(&buf[i + 20]) == tail) {
      end = i;
      break;
    }
  }
  if (end < 0) {
    *error = "no zip end record";
    return false;
  }
  const uint8_t* e = &buf[end];
  uint16_t disk = get_le16(e + 4), cd_disk = get_le16(e + 6);
  uint16_t entries_here = get_le16(e + 8), entries = get_le16(e + 10);
  uint32_t cd_size = get_le32(e + 12), cd_offset = get_le32(e + 16);
  if (disk != 0 || cd_disk != 0 || entries_here != entries) {
    *error = "a multi-part archive";
    return false;
  }
  if (entries == 0xffff || cd_size == 0xffffffffu || cd_offset == 0xffffffffu) {
    *error = "a ZIP64 archive";
    return false;
  }
  uint64_t end_offset = length - tail + static_cast<uint64_t>(end);
  // Added in 64 bits, since two 32-bit values could wrap round to a small sum. In a 1000-byte
  // archive without a comment the end record is at 978, so the table must end at 978 or before.
  if (static_cast<uint64_t>(cd_offset) + cd_size > end_offset) {
    *error = "an entry table past the end of the file";
    return false;
  }
  const uint8_t* cd = data + cd_offset;
  size_t pos = 0;
  for (unsigned n = 0; n < entries; ++n) {
    // The fixed 46 bytes must fit before the signature or a field is read; the second check below
    // covers the three variable parts once their lengths are known.
    if (pos + kEntrySize > cd_size || get_le32(&cd[pos]) != kEntrySignature) {
      *error = "a damaged entry table";
      return false;
    }
    const uint8_t* p = &cd[pos];
    unsigned host = p[5];
    uint16_t flags = get_le16(p + 8);
    uint32_t size = get_le32(p + 24), packed = get_le32(p + 20);
    size_t name_len = get_le16(p + 28), extra_len = get_le16(p + 30), comment_len = get_le16(p + 32);
    uint32_t external = get_le32(p + 38);
    if (pos + kEntrySize + name_len + extra_len + comment_len > cd_size) {
      *error = "a damaged entry table";
      return false;
    }
    if (size == 0xffffffffu || packed == 0xffffffffu) {
      *error = "a ZIP64 archive";
      return false;
    }
    ArchiveMember m;
    m.name.assign(reinterpret_cast<const char*>(p + kEntrySize), name_len);
    m.size = size;
    m.crc32 = get_le32(p + 16);
    m.encrypted = (flags & 1) != 0;
    // Three signs of a directory count: a trailing slash or backslash, the DOS directory bit 0x10,
    // and below, for a Unix host, the mode.
    m.is_directory = (!m.name.empty() && (m.name.back() == '/' || m.name.back() == '\\')) || (external & 0x10);
    if (host == kHostUnix) {
      // The Unix mode is in the high 16 bits, and the mask keeps its file type: 0120777 gives
      // 0120000, a link. A type of 0 means none was stored and does not make the member special.
      unsigned mode = (external >> 16) & 0170000;
      m.is_link = mode == 0120000;
      if (mode == 0040000) m.is_directory = true;
      m.is_special = mode != 0 && mode != 0100000 && mode != 0120000 && mode != 0040000;
    }
    members->push_back(m);
    pos += kEntrySize + name_len + extra_len + comment_len;
  }
  return true;
}

bool archiver_ran(int code) {
  return code == 0 || code == 1;  // 1: a warning, the files are there
}

}  // namespace

bool parse_archive_listing(const std::string& bytes, std::vector<ArchiveMember>* members, std::string* error) {
  members->clear();
  bool ok = parse_listing(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), members, error);
  if (!ok) members->clear();
  return ok;
}

bool read_archive_listing(const std::string& archive, std::vector<ArchiveMember>* members, std::string* error) {
  members->clear();
  if (!plat::is_regular_file(archive)) {
    *error = "not a regular file";
    return false;
  }
  if (plat::file_size(archive) > ARCHIVE_FILE_CAP) {
    *error = "larger than a league package may be";
    return false;
  }
  plat::OpenError open_error;
  int fd = plat::open_file(archive, plat::OPEN_READ, plat::Share::DenyWrite, &open_error);
  if (fd < 0) {
    *error = "cannot be opened";
    return false;
  }
  // The size was checked by path first, for its own message, and is checked again on the open
  // file, which may have changed in between.
  int64_t length = plat::file_length_fd(fd);
  std::string bytes;
  bool read = length >= 0 && length <= ARCHIVE_FILE_CAP;
  if (read) {
    bytes.resize(static_cast<size_t>(length));
    read = length == 0 || plat::read_at(fd, 0, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  }
  plat::close_file(fd);
  if (!read) {
    *error = "cannot be read";
    return false;
  }
  return parse_archive_listing(bytes, members, error);
}

bool archive_name_is_plain(const std::string& name) {
  // A leading '-' would reach unzip as an option, and '*', '?' and '[', which it takes as
  // wildcards, fail the test below.
  if (name.empty() || name.size() > 64 || name[0] == '.' || name[0] == '-') return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || c == '-' || c == '.')) return false;
  }
  return name != "." && name != "..";
}

void require_archiver(const LeagueJob& job, const char* program) {
  if (plat::program_on_path(program)) return;
  job.report.tell(formatted("`bright red`ERROR: The archiver \"%s\" is not installed (Info-ZIP zip and unzip are "
                            "needed for league packages).\n\r",
                            program),
                  formatted("ERROR: Archiver %s not installed", program));
  od_exit(-1);
}

bool zip_files(const LeagueJob& job, const std::string& archive, const std::vector<std::string>& files) {
  require_archiver(job, "zip");
  std::vector<std::string> argv = {"zip", "-q", "-9", "-j", archive};
  argv.insert(argv.end(), files.begin(), files.end());
  return archiver_ran(od_spawn(argv));
}

bool zip_update_file(const LeagueJob& job, const std::string& archive, const std::string& file) {
  require_archiver(job, "zip");
  return archiver_ran(od_spawn({"zip", "-q", "-9", "-j", archive, file}));
}

UnzipResult unzip_members_within(const LeagueJob& job, const std::string& archive,
                                 const std::vector<std::string>& names, uint64_t limit, uint64_t listed_total,
                                 const std::string& directory) {
  require_archiver(job, "unzip");
  // Without names unzip would unpack the whole archive, so an empty list is refused. The cap also
  // keeps the limit well inside int64_t for the cast below.
  if (limit > ARCHIVE_MEMBER_CAP || names.empty()) return UnzipResult::Refused;
  // The unpacker runs in the directory it unpacks into (where the Windows
  // build watches the sizes), so every path it is given is absolute.
  std::string into = plat::absolute_path(directory);
  std::vector<std::string> argv = {"unzip", "-o", "-j", "-qq", plat::absolute_path(archive)};
  argv.insert(argv.end(), names.begin(), names.end());
  argv.push_back("-d");
  argv.push_back(into);
  // Past the limit the unpacker is stopped, which od_spawn gives as -1.
  int code = od_spawn(argv, static_cast<int64_t>(limit), into);
  if (archiver_ran(code)) return UnzipResult::Unpacked;
  if (code != kUnzipDiskFull) return UnzipResult::Refused;
  // The unpacker says "disk full" for a file stopped at the limit too: only
  // a disk that has truly no room left for the members is short of room.
  int64_t free = plat::free_disk_bytes(into);
  // For listed members of 300000 bytes, less than 300000 + 1048576 bytes free means NoRoom. A
  // negative figure gives Refused.
  return free >= 0 && static_cast<uint64_t>(free) < listed_total + kRoomMargin ? UnzipResult::NoRoom : UnzipResult::Refused;
}

UnzipResult unzip_members_in_runs(const LeagueJob& job, const std::string& archive,
                                  const std::vector<const ArchiveMember*>& chosen, const std::string& directory,
                                  const ArchiveMember** alone) {
  std::vector<std::vector<const ArchiveMember*>> runs(1);
  // With n members each held to at most the total cap divided by n, the shared run cannot exceed
  // the cap. For 5 members the share is 6710886 bytes, so a 7 MiB member gets its own run.
  const uint64_t share = chosen.empty() ? 0 : ARCHIVE_TOTAL_CAP / chosen.size();
  for (const ArchiveMember* m : chosen) {
    if (m->size <= share) runs.front().push_back(m);
    else runs.push_back({m});
  }
  // An empty name list would be refused by unzip_members_within, so an unused shared run is
  // dropped. With nothing chosen no run is left and the result is Unpacked.
  if (runs.front().empty()) runs.erase(runs.begin());
  for (const std::vector<const ArchiveMember*>& run : runs) {
    std::vector<std::string> names;
    uint64_t limit = 0, total = 0;
    for (const ArchiveMember* m : run) {
      names.push_back(m->name);
      limit = std::max(limit, m->size);
      total += m->size;
    }
    UnzipResult result = unzip_members_within(job, archive, names, limit, total, directory);
    if (result == UnzipResult::Unpacked) continue;
    // A failed shared run of several members cannot tell which one was at fault, so alone becomes
    // null. Files of earlier runs stay in the directory.
    if (alone) *alone = run.size() == 1 ? run.front() : nullptr;
    return result;
  }
  return UnzipResult::Unpacked;
}
