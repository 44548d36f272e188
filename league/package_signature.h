// The signature member of a league package, QEL_ZR_S.SIG: its maker's
// Ed25519 signature over every other member but FROMBBS.DAT (which a hub
// rewrites when it forwards), so that a package proves who made it however
// many BBSs pass it on.
//
// Builds without signatures take no member of that name out of a package
// (it is neither a league file they read, QEL_ZR*.DAT or QEL_ZR*.<number>,
// nor a file of the coordinator's), so they take the rest as before.
//
// The member is ASCII text, every line ending in LF, at most
// PACKAGE_SIGNATURE_CAP bytes:
//
//   QEL_ZR package signature 1
//   league <the league id, as in the package's extension>
//   maker <league number of the BBS that made the package>
//   member <name> <size> <SHA-256 of the content, 64 lower-case hex digits>
//   ...                                  one line per member, by upper-case name
//   signature <128 lower-case hex digits>
//
// The signature is over every byte before the "signature" line, the league
// id and the maker included; nothing may follow that line.  Member names are
// bare names of the letters, digits, "_", "-" and "." (as every league file
// is), each at most once in any letter case; at most PACKAGE_SIGNED_MEMBERS
// of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gamesdk/crypto.h"
#include "gamesdk/league_keys.h"

struct LeagueJob;
struct Site;

constexpr size_t PACKAGE_SIGNATURE_CAP = 32 * 1024;
constexpr size_t PACKAGE_SIGNED_MEMBERS = 256;

// "QEL_ZR_S.SIG".
std::string package_signature_name();

struct SignedMember {
  std::string name;
  uint64_t size = 0;
  Sha256 hash{};
};

struct PackageSignature {
  std::string league;
  int maker = 0;
  std::vector<SignedMember> members;
  Signature signature{};
  std::string signed_text;  // the bytes the signature is over
};

// The decoder: false, with the reason in *why, for anything that is not a
// signature member in the format above.
bool parse_package_signature(const std::string& bytes, PackageSignature* out, std::string* why);
// The text of the member without its "signature" line (what is signed).
std::string package_signature_text(const std::string& league, int maker, std::vector<SignedMember> members);

// Signs the packed work archive as this BBS's package: the members are read
// back from the archive itself, so the signature covers exactly what goes
// out, and the signature member is added to it.  Comes before FROMBBS.DAT is
// added.  Unsigned when this BBS has no key (said and logged when the league
// is signed) or the key cannot be used or the archive not read or written
// (said and logged); the caller decides what becomes of the package.
enum class PackageSigning { Signed, NoKey, Failed };
PackageSigning sign_package(const LeagueJob& job, const std::string& archive);

// The accepted members of a received package, by upper-case name, with the
// name each has in the archive; unpacked in the quarantine directory.
using PackageMembers = std::map<std::string, std::string>;

enum class SignatureCheck { Absent, Valid, Invalid };
struct SignatureResult {
  SignatureCheck check = SignatureCheck::Absent;
  int maker = -1;   // the signer, when Valid
  std::string why;  // when Invalid
};
// Checks the signature member of a received package against the keys of
// INTERBBS.CFG and the unpacked members: Valid only when the maker's listed
// key signed it and every member (but FROMBBS.DAT) is listed with its size
// and hash, and no listed member is missing.
SignatureResult check_package_signature(const Site& site, const std::string& quarantine, const PackageMembers& members);
// True when one of the keys `keys` lists for the signature's maker (its
// LinkKey or its LinkNextKey) made the signature.
bool signed_under(const PackageSignature& signature, const std::vector<ListedKey>& keys);
// Why the package's signature would not count as BBS `maker`'s under the
// keys `keys` (another INTERBBS.CFG than the one loaded): "" when it would.
// Its members are checked already.
std::string signature_refusal_under(const std::string& quarantine, const PackageMembers& members,
                                    const std::vector<ListedKey>& keys, int maker);
// The same on a parsed member and the members' contents by upper-case name
// (for the fuzz entry and the tests).
SignatureResult check_signature_against(const Site& site, const PackageSignature& signature,
                                        const std::map<std::string, std::string>& contents);
