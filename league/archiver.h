// The two outside archivers, Info-ZIP zip and unzip, always run from an
// argument vector (never through a shell), and the archive listing read by
// the program itself, so that a received package is judged before a single
// byte of it is unpacked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LeagueJob;

// Any one member of a received package larger than this is refused, and so
// is a package whose members add up to more than ARCHIVE_TOTAL_CAP.
constexpr uint64_t ARCHIVE_MEMBER_CAP = 8u * 1024 * 1024;
constexpr uint64_t ARCHIVE_TOTAL_CAP = 32u * 1024 * 1024;
// A package file larger than this is not even listed.
constexpr int64_t ARCHIVE_FILE_CAP = 40ll * 1024 * 1024;

struct ArchiveMember {
  std::string name;       // as stored in the archive
  uint64_t size = 0;      // uncompressed
  uint32_t crc32 = 0;     // of the uncompressed data, as the listing gives it
  bool is_link = false;   // a symbolic link (Unix mode in the external attributes)
  bool is_directory = false;
  bool is_special = false;  // a device, pipe or socket
  bool encrypted = false;
};

// Reads the central directory of a zip archive.  False, with `error` set,
// for anything that is not a plain zip archive this program can judge
// (no end record, ZIP64, an entry table that runs past the file, ...).
bool read_archive_listing(const std::string& archive, std::vector<ArchiveMember>* members,
                          std::string* error);
// The same for the archive's bytes in memory.
bool parse_archive_listing(const std::string& bytes, std::vector<ArchiveMember>* members, std::string* error);

// True when `name` is a bare file name of the letters, digits, "_", "-" and
// "." that league files use: no path, no drive, no wildcard, no leading dot.
bool archive_name_is_plain(const std::string& name);

// The archivers.  Each first makes sure the program is there: a missing
// archiver is reported and ends the program with exit code -1, since no
// package can be made or read without it.
void require_archiver(const LeagueJob& job, const char* program);
// zip -q -9 -j ARCHIVE FILE...: packs copies of the files; they stay where
// they are.
bool zip_files(const LeagueJob& job, const std::string& archive, const std::vector<std::string>& files);
// zip -q -9 -j ARCHIVE FILE: adds or replaces one member.
bool zip_update_file(const LeagueJob& job, const std::string& archive, const std::string& file);
enum class UnzipResult {
  Unpacked,
  NoRoom,    // the unpacker found the disk full (its own exit code for it)
  Refused,   // stopped at the size limit, or the archive is damaged
};
// unzip -o -j -qq ARCHIVE NAME... -d DIRECTORY in one run, in which no file
// may grow past `limit` bytes: a member whose data inflates past what the
// listing says (a zip bomb) stops the unpacker.  `listed_total`, the sizes
// of the members as listed, tells a disk without room for them from a
// member stopped at the limit.
UnzipResult unzip_members_within(const LeagueJob& job, const std::string& archive,
                                 const std::vector<std::string>& names, uint64_t limit, uint64_t listed_total,
                                 const std::string& directory);
// Unpacks the `chosen` members of `archive` into `directory` in the fewest
// runs of unzip_members_within that hold each member near its listed size:
// one for all members small enough that together, each held to the largest
// of their sizes, they stay within the total cap (every package the league
// makes), and one more for each larger member, held to its own size.  So no
// member can inflate far past its listing (a zip bomb), and an archive of
// many members costs no more runs than one of few.  Stops at the first run
// that does not unpack; `alone` then names its member when it held one.
UnzipResult unzip_members_in_runs(const LeagueJob& job, const std::string& archive,
                                  const std::vector<const ArchiveMember*>& chosen, const std::string& directory,
                                  const ArchiveMember** alone = nullptr);
