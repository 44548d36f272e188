/*
 * Packs league packages into one zip called a bundle, and opens bundles that arrive in the inbound
 * directory. Going out, package files are read once with their checksums and written uncompressed
 * behind a mark member and a FROMBBS.DAT. Coming in, a bundle is known by its mark member, judged
 * by its listing and its sender, then unpacked into a temporary directory and judged again. Its
 * packages are then renamed into the inbound directory under unused names, and the bundle is
 * deleted last. A failure for want of room ends the pass and leaves that bundle and the names
 * after it waiting.
 */
#include "league/package_bundle.h"

#include <array>
#include <cstdio>

#include "core/byte_order.h"
#include "core/game.h"
#include "core/report.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "league/package_authority.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"

namespace {

// Stored low byte first, these three begin with the bytes 50 4b, the letters PK that mark the
// records of a zip.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kStoredVersion = 10;     // 1.0: stored members only
constexpr uint16_t kMadeOnUnix = 0x031e;    // Unix, 3.0: the mode below is read
// The upper 16 bits of a zip entry's external attributes hold the Unix mode, hence the shift: a
// regular file, rw-r--r--.
constexpr uint32_t kRegularFileMode = 0100644u << 16;
const char* const kMark = "Zarlo bundle";

// Table for the reflected CRC-32 that zip uses, one entry per byte value. It is built on the first
// call and kept for later ones.
const std::array<uint32_t, 256>& crc_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// The register starts with its bits set and is inverted at the end, as zip readers expect; leaving
// out either step gives another checksum. Empty input yields 0.
uint32_t crc32_of(const std::string& bytes) {
  const std::array<uint32_t, 256>& table = crc_table();
  uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// The DOS time and date fields of the moment the bundle is made.
void dos_moment(uint16_t* time, uint16_t* date) {
  // DOS time counts seconds in twos: 13:45:31 becomes 13, 45 and 15 in their bit fields, 28079 in
  // all.
  plat::LocalTime now = plat::local_time_now();
  *time = static_cast<uint16_t>((now.hour << 11) | (now.minute << 5) | (now.second / 2));
  // The date field counts years from 1980, so a clock set earlier is held at 0 instead of going
  // negative; 2024 is stored as 44.
  int year = now.year < 1980 ? 0 : now.year - 1980;
  *date = static_cast<uint16_t>((year << 9) | (now.month << 5) | now.day);
}

// The length is compared first, because the subtraction would wrap round for a string shorter than
// the tail.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Clears the directories left by a run that died while opening a bundle. It would also delete one
// still in use, so no other run may be opening bundles in the same directory.
void remove_stale_openings(const std::string& dir) {
  for (const std::string& name : plat::list_directory(dir, ".zr-bundle-*", false)) plat::remove_tree(dir + name);
}

// A bundle as its listing shows it.
struct BundleListing {
  // These point into the member list given to judge_listing, which must stay alive and unchanged
  // while they are used. They keep the order of the listing.
  std::vector<const ArchiveMember*> packages;
};

// Why the listing is none a hub of this league makes, said of "a bundle"
// ("" when it is one).
std::string judge_listing(const Site& site, const std::vector<ArchiveMember>& members, BundleListing* bundle) {
  // Names are compared in upper case, so b001.zip and B001.ZIP count as the same member twice.
  std::set<std::string> names;
  uint64_t total = 0;
  for (const ArchiveMember& m : members) {
    const std::string key = upper(m.name);
    const std::string shown = printable_text(m.name.c_str(), 64);
    if (!names.insert(key).second) return "that holds two members named " + shown;
    // This comes before the mark and FROMBBS.DAT are passed over, so it binds them too. The plain
    // name matters because open_bundle joins member names to a directory path.
    if (m.is_link || m.is_special || m.is_directory || m.encrypted || !archive_name_is_plain(m.name))
      return "whose member " + shown + " is not a plain file with a plain name";
    if (key == BUNDLE_MARK_NAME) continue;
    if (key == "FROMBBS.DAT") {
      if (m.size > ADDRESS_FILE_CAP) return "whose FROMBBS.DAT is larger than an address";
      continue;
    }
    if (!ends_with(key, ".ZIP")) return "whose member " + shown + " is no package";
    if (m.size > ARCHIVE_MEMBER_CAP) return "whose member " + shown + " is larger than a package may be";
    // Summed in 64 bits from the listed sizes of the packages; the mark and FROMBBS.DAT do not
    // count towards it.
    total += m.size;
    bundle->packages.push_back(&m);
  }
  if (bundle->packages.empty()) return "that holds no package";
  // In a league of three BBSs a bundle of three packages passes and one of four is refused.
  if (bundle->packages.size() > site.netmail.nodes.size())
    return "that holds " + std::to_string(bundle->packages.size()) + " packages, more than the league's " +
           std::to_string(site.netmail.nodes.size()) + " BBSs";
  if (total > static_cast<uint64_t>(ARCHIVE_FILE_CAP)) return "whose packages are larger than a bundle may be";
  return "";
}

// Why an unpacked package of the bundle may not go on, said of "a bundle"
// ("" when it may).
std::string judge_unpacked(const std::string& path, const ArchiveMember& m) {
  const std::string shown = printable_text(m.name.c_str(), 64);
  // Compares the file really on the disk with the listing, since the earlier checks had only the
  // listed sizes to go by.
  if (!plat::is_regular_file(path) || plat::file_size(path) != static_cast<int64_t>(m.size))
    return "whose member " + shown + " did not unpack as listed";
  std::vector<ArchiveMember> inner;
  std::string error;
  if (!read_archive_listing(path, &inner, &error)) return "whose member " + shown + " is not a zip archive (" + error + ")";
  // Bundles open one level deep; without this, an inner bundle would be put into the inbound
  // directory as if it were a package.
  if (listing_is_bundle(inner)) return "whose member " + shown + " is a bundle itself";
  return "";
}

// Names for the bundle's packages in the inbound directory: each matches
// what the inbound job looks for and is taken by nothing there.
class FreshNames {
 public:
  // Notes the directory's names once, in upper case, so a name differing only in case counts as
  // taken. Files that appear later are not seen.
  FreshNames(const std::string& dir, const std::string& code, const std::string& extension)
      : dir_(dir), code_(code), extension_(extension) {
    for (const std::string& name : plat::list_directory(dir, "*", false)) taken_.insert(upper(name));
  }
  // With code ZR and extension 001 the first name tried is ZRX00000.001, then ZRX00001.001. A name
  // handed out is recorded as taken, so it is not given twice. Returns an empty string when the
  // five-digit numbers run out.
  std::string next() {
    for (; next_ < 100000; ++next_) {
      char name[32];
      std::snprintf(name, sizeof name, "%sX%05d.%s", code_.c_str(), next_, extension_.c_str());
      if (taken_.insert(upper(name)).second) return name;
    }
    return "";
  }

 private:
  std::string dir_, code_, extension_;
  std::set<std::string> taken_;
  int next_ = 0;
};

// NotKept is a refusal whose file could not be moved away. NoRoom also covers a temporary
// directory that could not be made and a package that could not be renamed: whatever the cause,
// the bundle stays for the next run.
enum class Opened { Opened, Refused, NotKept, NoRoom };

void report_no_room(const LeagueJob& job, const std::string& bundle) {
  std::string shown = printable_text(bundle.c_str());
  job.report.tell(
      formatted("`bright red`     ERROR: The disk has no room to open the bundle %s; it stays for the next run\n\r",
                shown.c_str()),
      "ERROR: No room on the disk to open the bundle " + shown + "; it stays in the inbound directory");
}

// A bundle is judged, its sender and its listing, before a package of it is
// unpacked: only its FROMBBS.DAT comes out first.
Opened open_bundle(LeagueJob& job, const std::string& dir, const std::string& name,
                   const std::vector<ArchiveMember>& members, FreshNames* fresh) {
  const std::string bundle = dir + name;
  PackageSender sender;
  // Want of room is the one result that stops here. Any other goes on with the sender as read, for
  // bundle_sender_refusal to judge and for the refusal to name.
  if (read_listed_sender(job, bundle, members, &sender) == SenderRead::NoRoom) {
    report_no_room(job, bundle);
    return Opened::NoRoom;
  }
  BundleListing listing;
  std::string why = judge_listing(job.site, members, &listing);
  // The judges return the tail of a sentence: "that holds no package" becomes "a bundle that holds
  // no package". A fault in the listing is reported ahead of one in the sender.
  std::string reason = why.empty() ? "" : "a bundle " + why;
  if (reason.empty() && !bundle_sender_refusal(job.site, sender).empty()) reason = "a bundle, and " + bundle_sender_refusal(job.site, sender);
  if (!reason.empty()) return refuse_package_file(job, bundle, sender, reason) ? Opened::Refused : Opened::NotKept;
  // Made inside the inbound directory, so that moving the packages out later is a rename within
  // one directory tree.
  std::string opening = plat::make_temp_directory(dir, ".zr-bundle-");
  if (opening.empty()) {
    job.report.tell("`bright red`     ERROR: Could not make a directory to open a bundle in; it stays for the next run\n\r",
                   "ERROR: Could not make the directory to open a bundle in; it stays in the inbound directory");
    return Opened::NoRoom;
  }
  if (opening.back() != '/') opening += '/';
  // In as few runs as a package's members: no member grows far past its
  // listing, and a bundle of many small packages costs one run.
  UnzipResult result = unzip_members_in_runs(job, bundle, listing.packages, opening);
  if (result == UnzipResult::NoRoom) {
    plat::remove_tree(opening);
    report_no_room(job, bundle);
    return Opened::NoRoom;
  }
  if (result != UnzipResult::Unpacked) why = "whose packages could not be unpacked as listed";
  // The packages are all judged before the first is moved, so one bad package refuses the whole
  // bundle and none of the others reaches the inbound directory.
  for (size_t i = 0; why.empty() && i < listing.packages.size(); ++i)
    why = judge_unpacked(opening + listing.packages[i]->name, *listing.packages[i]);
  if (!why.empty()) {
    plat::remove_tree(opening);
    return refuse_package_file(job, bundle, sender, "a bundle " + why) ? Opened::Refused : Opened::NotKept;
  }
  // The packages go into the inbound directory before the bundle goes: a
  // run that dies in between finds the bundle and its packages both, and the
  // history drops what it then takes twice.
  for (const ArchiveMember* m : listing.packages) {
    std::string to = fresh->next();
    // On a failure part way, packages already moved stay in the inbound directory and the rest go
    // with the temporary one. Nothing is lost, as the bundle still holds them all.
    if (to.empty() || !plat::rename_durably(opening + m->name, dir + to)) {
      plat::remove_tree(opening);
      job.report.tell(formatted("`bright red`     ERROR: Could not put the packages of the bundle %s in %s; it stays "
                               "for the next run\n\r",
                               printable_text(bundle.c_str()).c_str(), printable_text(dir.c_str()).c_str()),
                     "ERROR: Could not put the packages of a bundle in the inbound directory; it stays there");
      return Opened::NoRoom;
    }
  }
  plat::remove_tree(opening);
  plat::remove_file(bundle);
  std::string from = sender.named ? printable_text(sender.address.c_str(), 40) : std::string("no sender");
  job.report.sayf("`cyan`     - Bundle `bright cyan`%s`cyan` from `bright cyan`%s`cyan` opened: %d package(s)\n\r",
                  printable_text(name.c_str(), 64).c_str(), from.c_str(), static_cast<int>(listing.packages.size()));
  job.report.note("Bundle " + printable_text(name.c_str(), 64) + " from " + from + " opened: " +
                  std::to_string(listing.packages.size()) + " package(s)");
  return Opened::Opened;
}

}  // namespace

// Index 0 gives B001.ZIP and index 9 gives B010.ZIP. Three digits are a minimum: index 999 gives
// B1000.ZIP. The ending is the one judge_listing demands of a package.
std::string bundle_member_name(size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "B%03zu.ZIP", index + 1);
  return name;
}

namespace {

// A member of a zip being written: its name, its bytes and their checksum.
struct ZipPart {
  std::string name;
  // Borrowed, not copied: the string must outlive the call to zip_of.
  const std::string* bytes;
  uint32_t crc;
};

std::string zip_of(const std::vector<ZipPart>& parts) {
  uint16_t time = 0, date = 0;
  dos_moment(&time, &date);
  // 22 bytes for the end record, and per member 30 for the local header, 46 for the directory
  // entry and the name twice. One FROMBBS.DAT of 6 bytes makes 22 + 30 + 46 + 22 + 6 = 126.
  size_t total = 22;
  for (const ZipPart& p : parts) total += 30 + 46 + 2 * p.name.size() + p.bytes->size();
  std::string out, directory;
  out.reserve(total);
  for (const ZipPart& p : parts) {
    uint32_t size = static_cast<uint32_t>(p.bytes->size());
    // Taken before the local header is appended, because the directory entry must point at the
    // header's first byte; the first member's is 0.
    uint32_t offset = static_cast<uint32_t>(out.size());
    append_le32(&out, kLocalSignature);
    append_le16(&out, kStoredVersion);
    append_le16(&out, 0);  // flags
    append_le16(&out, 0);  // stored
    append_le16(&out, time);
    append_le16(&out, date);
    append_le32(&out, p.crc);
    // The packed size and then the full size, equal because members are stored uncompressed.
    append_le32(&out, size);
    append_le32(&out, size);
    append_le16(&out, static_cast<uint16_t>(p.name.size()));
    append_le16(&out, 0);  // no extra field
    out += p.name;
    out += *p.bytes;
    // The directory grows beside the members and is appended after the last one, so its entries
    // keep the members' order.
    append_le32(&directory, kEntrySignature);
    append_le16(&directory, kMadeOnUnix);
    append_le16(&directory, kStoredVersion);
    append_le16(&directory, 0);
    append_le16(&directory, 0);
    append_le16(&directory, time);
    append_le16(&directory, date);
    append_le32(&directory, p.crc);
    append_le32(&directory, size);
    append_le32(&directory, size);
    append_le16(&directory, static_cast<uint16_t>(p.name.size()));
    append_le16(&directory, 0);  // extra
    append_le16(&directory, 0);  // comment
    append_le16(&directory, 0);  // disk
    append_le16(&directory, 0);  // internal attributes
    append_le32(&directory, kRegularFileMode);
    append_le32(&directory, offset);
    directory += p.name;
  }
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  append_le32(&out, kEndSignature);
  append_le16(&out, 0);
  append_le16(&out, 0);
  // Entries on this disk, then entries in total: the same number, as the zip is in one piece.
  append_le16(&out, static_cast<uint16_t>(parts.size()));
  append_le16(&out, static_cast<uint16_t>(parts.size()));
  append_le32(&out, static_cast<uint32_t>(directory.size()));
  append_le32(&out, directory_offset);
  append_le16(&out, 0);  // no comment
  return out;
}

}  // namespace

// The parts point into the caller's members, which outlive the call. An empty list gives a zip of
// the end record alone.
std::string stored_zip(const std::vector<StoredMember>& members) {
  std::vector<ZipPart> parts;
  for (const StoredMember& m : members) parts.push_back({m.name, &m.bytes, crc32_of(m.bytes)});
  return zip_of(parts);
}

// A path already held is not read again, so a package that goes into several bundles is read and
// checksummed once, and later changes to its file are not picked up. A failed read stores nothing.
bool BundlePackages::add(const std::string& path) {
  if (packages_.count(path)) return true;
  Package p;
  if (read_whole_file(path, ARCHIVE_MEMBER_CAP, &p.bytes) != WholeFile::Read) return false;
  p.crc = crc32_of(p.bytes);
  packages_[path] = std::move(p);
  return true;
}

// Each path must have been added before, or this returns false and leaves the output alone. The
// mark lists the member names in the order of the paths, one to a line after its heading.
bool BundlePackages::bundle(const std::vector<std::string>& paths, const std::string& address,
                            std::string* bytes) const {
  std::string mark = std::string(kMark) + "\r\n";
  std::vector<std::string> names;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!packages_.count(paths[i])) return false;
    names.push_back(bundle_member_name(i));
    mark += names.back() + "\r\n";
  }
  const std::string frombbs = address + "\n";
  // The parts point at these local strings, so the mark must be complete before its checksum is
  // taken here.
  std::vector<ZipPart> parts = {{BUNDLE_MARK_NAME, &mark, crc32_of(mark)}, {"FROMBBS.DAT", &frombbs, crc32_of(frombbs)}};
  for (size_t i = 0; i < paths.size(); ++i) {
    const Package& p = packages_.at(paths[i]);
    parts.push_back({names[i], &p.bytes, p.crc});
  }
  *bytes = zip_of(parts);
  // When the zip is over the cap the output has been filled all the same, so the caller must go by
  // the result.
  return static_cast<int64_t>(bytes->size()) <= ARCHIVE_FILE_CAP;
}

bool make_bundle(const std::vector<std::string>& packages, const std::string& address, std::string* bytes) {
  BundlePackages read;
  for (const std::string& p : packages)
    if (!read.add(p)) return false;
  return read.bundle(packages, address, bytes);
}

// Goes by the member's name in any case of letters; what the mark says inside is not looked at.
bool listing_is_bundle(const std::vector<ArchiveMember>& members) {
  for (const ArchiveMember& m : members)
    if (upper(m.name) == BUNDLE_MARK_NAME) return true;
  return false;
}

// The names put in waiting are files still in the directory that this pass did not deal with. The
// new packages' names are not returned, so a listing made before the call does not show them.
BundlesOpened open_bundles(LeagueJob& job, const std::string& dir, const std::vector<std::string>& names,
                           std::set<std::string>* waiting) {
  remove_stale_openings(dir);
  // One namer serves the whole pass, so packages from different bundles cannot be given the same
  // name.
  FreshNames fresh(dir, std::string(game_identity.game_code, 2), league_extension(job.site));
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<ArchiveMember> members;
    std::string error;
    // A file that is no zip is the normal path's to refuse.
    if (!read_archive_listing(dir + names[i], &members, &error) || !listing_is_bundle(members)) continue;
    Opened opened = open_bundle(job, dir, names[i], members, &fresh);
    // A refused bundle that could not be moved away is not refused again
    // as a package.
    if (opened == Opened::NotKept) waiting->insert(names[i]);
    if (opened != Opened::NoRoom) continue;
    // A disk without room for one bundle has none for the rest.
    for (size_t j = i; j < names.size(); ++j) waiting->insert(names[j]);
    return BundlesOpened::NoRoom;
  }
  return BundlesOpened::Done;
}
