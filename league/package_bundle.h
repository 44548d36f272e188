// Bundled forwards: with BundleForwards on, a hub sends the packages one
// run forwards to a destination as one bundle, one file and one netmail,
// instead of a file and a netmail for each package.
//
// A bundle is a zip archive whose members are stored (they are zips
// already):
//   ZRBUNDLE.LST   the mark: "Zarlo bundle" and the member names, a line each
//   FROMBBS.DAT    the address of the hub that made it
//   B001.ZIP ...   each forwarded package, byte for byte the copy the
//                  destination would have got alone (its maker's signature
//                  and stamp untouched)
// Older builds accept none of these names but FROMBBS.DAT in a package, so
// they refuse a bundle whole instead of taking part of it.
//
// The receiver knows a bundle from its listing and judges it before it
// unpacks a package of it: by that listing and by its sender, which must be
// a BBS of the league that passes packages on to this one (FROMBBS.DAT is
// the one member unpacked for that).  A bundle carries no proof of its own:
// in a signed league each of its packages proves its maker by its signature,
// judged as for any package.  A bundle that passes has its packages
// unpacked under the unpacker's size limit into the inbound directory under
// names of its own choosing, and only then is the bundle deleted; each package then goes the
// way of one that came alone.  A run that dies between the two unpacks the
// bundle again, and the package history drops the packages seen twice.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "league/archiver.h"
#include "league/league_job.h"

constexpr const char* BUNDLE_MARK_NAME = "ZRBUNDLE.LST";
// The bytes of the packages one bundle holds: the bundle stays a file the
// receiver's listing reads (ARCHIVE_FILE_CAP), its own few headers included.
constexpr int64_t BUNDLE_PACKAGES_CAP = ARCHIVE_FILE_CAP - (1 << 20);

// The member name of the `index`th (from 0) package of a bundle.
std::string bundle_member_name(size_t index);

// The bytes of a zip archive storing `members` (name, bytes) as they are.
struct StoredMember {
  std::string name;
  std::string bytes;
};
std::string stored_zip(const std::vector<StoredMember>& members);

// The packages of one run's bundles, each read and summed once however
// many bundles hold it.
class BundlePackages {
 public:
  // False when the package file at `path` cannot be read.
  bool add(const std::string& path);
  // The bytes of a bundle of the packages at `paths` (each added), made by
  // the BBS at `address`.  False when it would be larger than a package file
  // may be.
  bool bundle(const std::vector<std::string>& paths, const std::string& address, std::string* bytes) const;

 private:
  struct Package {
    std::string bytes;
    uint32_t crc = 0;
  };
  std::map<std::string, Package> packages_;
};

// The same for packages read for this bundle alone.
bool make_bundle(const std::vector<std::string>& packages, const std::string& address, std::string* bytes);

// True when the listing is a bundle's: it holds the mark.
bool listing_is_bundle(const std::vector<ArchiveMember>& members);

enum class BundlesOpened { Done, NoRoom };
// Opens every bundle among the packages `names` of `dir` (ends in "/"): its
// packages go into `dir` beside the others and the bundle goes, or a bundle
// no hub of this league makes, or from a sender that may send none, goes
// to REFUSED (reported).  A bundle that cannot be opened for want of room
// stays, and its name goes into `waiting`, together with the rest still to
// open; so does a refused one that could not be moved to REFUSED.
BundlesOpened open_bundles(LeagueJob& job, const std::string& dir, const std::vector<std::string>& names,
                           std::set<std::string>* waiting);
