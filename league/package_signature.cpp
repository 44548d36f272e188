// Package signatures: the member's text, signing a work archive and
// checking a received package.
#include "league/package_signature.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "core/game.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "league/archiver.h"
#include "league/league_exchange.h"
#include "platform/platform.h"
#include "league/league_job.h"

namespace {

// Counts the line without its line end. A signature line takes 10 + 128 = 138 characters; a member
// line has 127 left for its name and size together once its words, blanks and 64 hash digits are
// taken off.
constexpr size_t kLongestLine = 200;
constexpr int kHighestMaker = 32767;

// Writer and parser both take the heading from here, so a package made by a game with another base
// name is refused at its first line.
std::string first_line() { return std::string(game_identity.base_name) + " package signature 1"; }

// A decimal number of digits only, without leading zeros, at most `high`:
// each number has one way of being written.
bool parse_number(const std::string& text, uint64_t high, uint64_t* out) {
  // Twenty digits are the longest a uint64_t can have. "0" passes, "007" does not; `*out` is left
  // as it was on a refusal.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so n is never above `high` when it is multiplied again: with
    // 32767, "32768" goes from 3276 to 32768 and is refused there.
    if (n > high) return false;
  }
  *out = n;
  return true;
}

// Splits `line` at single blanks into exactly `count` words.
bool split_words(const std::string& line, size_t count, std::vector<std::string>* words) {
  words->clear();
  size_t at = 0;
  for (;;) {
    size_t blank = line.find(' ', at);
    words->push_back(line.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
    // An empty word means a blank at the start or end, two blanks in a row, or an empty line; each
    // would be a second way to write the same line.
    if (words->back().empty()) return false;
    if (blank == std::string::npos) break;
    at = blank + 1;
  }
  return words->size() == count;
}

// Ignores case, as the lookups by upper-case name do, so the order of the signed lines does not
// follow the order of the archive.
bool by_upper_name(const SignedMember& a, const SignedMember& b) { return upper(a.name) < upper(b.name); }

// An empty file gives "" with `*ok` true, a failure gives "" with `*ok` false, so callers must
// look at `*ok` and not at the bytes.
std::string read_small_file(const std::string& path, size_t cap, bool* ok) {
  *ok = false;
  std::string bytes;
  if (!plat::is_regular_file(path)) return bytes;
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  if (fd < 0) return bytes;
  int64_t length = plat::file_length_fd(fd);
  // The length is checked before the buffer is made, so a file over `cap` costs no memory and
  // counts as unreadable.
  if (length >= 0 && static_cast<uint64_t>(length) <= cap) {
    bytes.resize(static_cast<size_t>(length));
    *ok = length == 0 || plat::read_at(fd, 0, bytes.data(), bytes.size()) == static_cast<long>(length);
  }
  plat::close_file(fd);
  if (!*ok) bytes.clear();
  return bytes;
}

void sign_error(const LeagueJob& job, const std::string& console, const std::string& log) {
  job.report.sayf("`bright red`ERROR: %s\n\r", console.c_str());
  std::string line = "ERROR: " + log;
  job.report.note(line);
}

SignatureResult invalid(const std::string& why) {
  SignatureResult r;
  r.check = SignatureCheck::Invalid;
  r.why = why;
  return r;
}

// Takes a name already in upper case. The signature cannot cover itself, and FROMBBS.DAT is left
// out too, so a Valid result says nothing about its content. Signing, parsing and checking all ask
// here; a name added on one side only would make good packages fail.
bool is_unsigned_member(const std::string& upper_name) {
  return upper_name == "FROMBBS.DAT" || upper_name == upper(package_signature_name());
}

// The package's signature member, read and parsed; "" or the reason it is not.
std::string read_signature_member(const std::string& quarantine, const PackageMembers& members,
                                  PackageSignature* signature) {
  // `members` is keyed by upper-case name and holds the name as the archive spells it, which is
  // the one to open. `quarantine` is joined directly and must end in a separator.
  auto sig = members.find(upper(package_signature_name()));
  if (sig == members.end()) return "it carries no signature";
  bool ok = false;
  std::string bytes = read_small_file(quarantine + sig->second, PACKAGE_SIGNATURE_CAP, &ok);
  if (!ok) return "its signature cannot be read";
  std::string why;
  if (!parse_package_signature(bytes, signature, &why)) return "its signature is damaged: " + why;
  return "";
}

}  // namespace

// A member may have several usable keys listed; one that fits is enough, and with none the answer
// is false.
bool signed_under(const PackageSignature& signature, const std::vector<ListedKey>& keys) {
  for (const PublicKey& key : usable_keys_of(keys, signature.maker))
    if (ed25519_verify(key, signature.signed_text, signature.signature)) return true;
  return false;
}

// Asks only whether `keys` vouch for `maker`'s signature. The league and the members' contents are
// not compared here; check_signature_against does that. "" means no objection.
std::string signature_refusal_under(const std::string& quarantine, const PackageMembers& members,
                                    const std::vector<ListedKey>& keys, int maker) {
  PackageSignature signature;
  std::string why = read_signature_member(quarantine, members, &signature);
  if (!why.empty()) return why;
  if (signature.maker != maker) return "it is signed by BBS " + std::to_string(signature.maker);
  if (usable_keys_of(keys, maker).empty()) return "it lists no usable key for BBS " + std::to_string(maker);
  if (!signed_under(signature, keys)) return "it lists no key of BBS " + std::to_string(maker) + " that signed it";
  return "";
}

std::string package_signature_name() { return league_file_name("S.SIG"); }

// Builds the text that is signed, without the signature line, which sign_package appends
// afterwards. A member line reads "member <name> <size> <64 hex digits>". `members` is taken by
// value because it is sorted here.
std::string package_signature_text(const std::string& league, int maker, std::vector<SignedMember> members) {
  std::sort(members.begin(), members.end(), by_upper_name);
  std::string text = first_line() + "\n";
  text += "league " + league + "\n";
  text += "maker " + std::to_string(maker) + "\n";
  for (const SignedMember& m : members)
    text += "member " + m.name + " " + std::to_string(m.size) + " " + hex_text(m.hash.data(), m.hash.size()) + "\n";
  return text;
}

// Accepts one strict layout: heading, league, maker, any member lines, signature. `*out` may be
// partly filled when this returns false, so it is only to be used after true.
bool parse_package_signature(const std::string& bytes, PackageSignature* out, std::string* why) {
  *out = PackageSignature{};
  if (bytes.size() > PACKAGE_SIGNATURE_CAP) {
    *why = "larger than a signature may be";
    return false;
  }
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // The cut that yields signed_text counts on the last line having its line end.
    if (end == std::string::npos) {
      *why = "its last line has no line end";
      return false;
    }
    if (end - at > kLongestLine) {
      *why = "a line longer than a signature has";
      return false;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  // A carriage return is below 32, so a signature whose line ends were turned into CR LF is
  // refused here.
  for (const std::string& line : lines)
    for (char c : line)
      if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
        *why = "a character a signature never holds";
        return false;
      }
  // Heading, league, maker and signature make four lines at least. This also keeps the fixed
  // indexes below in range and `last - 3` from wrapping under zero.
  if (lines.size() < 4 || lines[0] != first_line()) {
    *why = "not a package signature of this game";
    return false;
  }
  if (lines[1].rfind("league ", 0) != 0 || lines[1].size() == 7) {
    *why = "no league line";
    return false;
  }
  out->league = lines[1].substr(7);
  std::vector<std::string> words;
  uint64_t number = 0;
  if (!split_words(lines[2], 2, &words) || words[0] != "maker" || !parse_number(words[1], kHighestMaker, &number) ||
      number == 0) {
    *why = "no maker line";
    return false;
  }
  out->maker = static_cast<int>(number);
  size_t last = lines.size() - 1;
  if (last - 3 > PACKAGE_SIGNED_MEMBERS) {
    *why = "more members than a package has";
    return false;
  }
  std::vector<std::string> names;
  for (size_t i = 3; i < last; ++i) {
    SignedMember m;
    // A name with a blank in it would give five words and fail here. Hex digits are taken in lower
    // case only, so a hash has one spelling.
    if (!split_words(lines[i], 4, &words) || words[0] != "member" || !archive_name_is_plain(words[1]) ||
        !parse_number(words[2], ARCHIVE_MEMBER_CAP, &m.size) || words[3].size() != 2 * SHA256_SIZE ||
        !std::all_of(words[3].begin(), words[3].end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) ||
        !hex_bytes(words[3], m.hash.data(), m.hash.size())) {
      *why = "a damaged member line";
      return false;
    }
    m.name = words[1];
    std::string key = upper(m.name);
    // Names that differ only in case count as duplicates, because check_signature_against keys
    // them in upper case and the later would hide the earlier. An exempt name would be reported
    // missing there, as contents never hold it.
    if (is_unsigned_member(key) || std::find(names.begin(), names.end(), key) != names.end()) {
      *why = "a member listed that cannot be";
      return false;
    }
    names.push_back(key);
    out->members.push_back(m);
  }
  if (!split_words(lines[last], 2, &words) || words[0] != "signature" ||
      words[1].size() != 2 * ED25519_SIGNATURE_SIZE ||
      !std::all_of(words[1].begin(), words[1].end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) ||
      !hex_bytes(words[1], out->signature.data(), out->signature.size())) {
    *why = "no signature line at its end";
    return false;
  }
  // Cut from the bytes as received, not built again from the parsed fields, so the key is tried on
  // exactly what was sent. With 300 bytes and a last line of 138, the signed text is 300 - 138 - 1
  // = 161 bytes.
  out->signed_text = bytes.substr(0, bytes.size() - lines[last].size() - 1);
  return true;
}

// The member list means nothing until the signature over it has been verified, so league, key and
// signature come first. `contents` must be keyed by upper-case name.
SignatureResult check_signature_against(const Site& site, const PackageSignature& signature,
                                        const std::map<std::string, std::string>& contents) {
  if (strcasecmp(signature.league.c_str(), league_extension(site).c_str()) != 0)
    return invalid("it is signed for league " + printable_text(signature.league.c_str(), 8));
  if (usable_keys_of(site.keys, signature.maker).empty())
    return invalid("it is signed by BBS " + std::to_string(signature.maker) + ", which has no usable LinkKey");
  if (!signed_under(signature, site.keys))
    return invalid("its signature is not BBS " + std::to_string(signature.maker) + "'s");
  std::map<std::string, const SignedMember*> listed;
  for (const SignedMember& m : signature.members) listed[upper(m.name)] = &m;
  // This pass finds members added or changed since signing; the pass over `listed` below finds
  // those taken out. Both are needed for the package to match its list.
  for (const auto& [name, bytes] : contents) {
    if (is_unsigned_member(name)) continue;
    auto it = listed.find(name);
    if (it == listed.end()) return invalid("its member " + name + " is not signed");
    if (it->second->size != bytes.size() || it->second->hash != sha256(bytes))
      return invalid("its member " + name + " is not as it was signed");
  }
  for (const auto& [name, member] : listed)
    if (!contents.count(name)) return invalid("its signed member " + name + " is missing");
  SignatureResult r;
  r.check = SignatureCheck::Valid;
  r.maker = signature.maker;
  return r;
}

SignatureResult check_package_signature(const Site& site, const std::string& quarantine,
                                        const PackageMembers& members) {
  // A package without a signature is not called invalid for it: the default result goes back
  // without a reason, and the caller decides what that means.
  if (!members.count(upper(package_signature_name()))) return SignatureResult{};
  PackageSignature signature;
  std::string why = read_signature_member(quarantine, members, &signature);
  if (!why.empty()) return invalid(why);
  std::map<std::string, std::string> contents;
  bool ok = false;
  for (const auto& [name, archive_name] : members) {
    if (is_unsigned_member(name)) continue;
    std::string content = read_small_file(quarantine + archive_name, ARCHIVE_MEMBER_CAP, &ok);
    // A member larger than ARCHIVE_MEMBER_CAP ends here too, since read_small_file reports it as
    // unreadable.
    if (!ok) return invalid("its member " + name + " cannot be read");
    contents[name] = std::move(content);
  }
  return check_signature_against(site, signature, contents);
}

// Signs the finished archive in place, so it must hold all its other members by now. NoKey leaves
// the archive untouched; Signed is returned only once the signature member has been added.
PackageSigning sign_package(const LeagueJob& job, const std::string& archive) {
  if (job.site.bbs_number <= 0 || !plat::is_regular_file(archive)) return PackageSigning::NoKey;
  SecretKey secret;
  PublicKey public_key{};
  bool owner_only = true;
  KeyRead read = read_league_key(&secret, &public_key, &owner_only);
  if (read == KeyRead::Missing) {
    // A missing key is an error only in a league that signs; elsewhere the package goes on
    // unsigned without a word. The result is NoKey in both cases.
    if (job.site.is_signed())
      sign_error(job,
                 "This BBS has no league signing key (" + plat::absolute_path(league_key_path()) +
                     "): the league refuses unsigned packages. Run KEYGEN.",
                 "No league signing key: the package cannot be signed");
    return PackageSigning::NoKey;
  }
  if (read != KeyRead::Ok) {
    sign_error(job,
               "The league signing key " + plat::absolute_path(league_key_path()) +
                   (read == KeyRead::Damaged ? " is damaged" : " cannot be read") + ": the package cannot be signed.",
               "League signing key damaged or unreadable; the package cannot be signed");
    return PackageSigning::Failed;
  }
  // Only a warning: the package is still signed with this key.
  if (!owner_only) {
    job.report.sayf("`bright red`WARNING: Others than its owner may read %s: make it private (chmod 600).\n\r",
                    plat::absolute_path(league_key_path()).c_str());
    job.report.note("WARNING: the league signing key file may be read by others than its owner");
  }
  std::vector<ArchiveMember> listing;
  std::string error;
  // The hashes are taken from the archive read back, not from the files it was zipped from, so
  // they describe what a receiver will unpack.
  if (!read_archive_listing(archive, &listing, &error)) {
    sign_error(job, "The package cannot be read back for its signature: " + error, "Package not signed: " + error);
    return PackageSigning::Failed;
  }
  std::string work = plat::make_temp_directory(game_dir, ".zr-sign-");
  if (work.empty()) {
    sign_error(job, "Could not make a directory to sign the package in", "Package not signed: no work directory");
    return PackageSigning::Failed;
  }
  std::vector<SignedMember> members;
  bool ok = true;
  for (const ArchiveMember& m : listing) {
    if (is_unsigned_member(upper(m.name))) continue;
    // A single member that cannot be signed stops the whole signing, because a receiver refuses a
    // package holding an unlisted one. The loop is left by break, not return, so that the work
    // directory is still removed.
    if (!archive_name_is_plain(m.name) || m.is_directory || m.is_link || m.is_special ||
        unzip_members_within(job, archive, {m.name}, m.size, m.size, work) != UnzipResult::Unpacked) {
      ok = false;
      break;
    }
    bool read_ok = false;
    std::string bytes = read_small_file(work + m.name, ARCHIVE_MEMBER_CAP, &read_ok);
    // Removed before the read is judged, so the work directory holds one unpacked member at a
    // time.
    plat::remove_file(work + m.name);
    if (!read_ok) {
      ok = false;
      break;
    }
    members.push_back({m.name, bytes.size(), sha256(bytes)});
  }
  Signature signature{};
  std::string text;
  if (ok) {
    text = package_signature_text(league_extension(job.site), job.site.bbs_number, members);
    ok = ed25519_sign(secret, public_key, text, &signature);
  }
  if (ok) {
    // Added after signing, so the signature covers everything up to the last member's line end,
    // which is just what the parser cuts out as signed_text.
    text += "signature " + hex_text(signature.data(), signature.size()) + "\n";
    std::string path = work + package_signature_name();
    ok = write_whole_file(path, text) == WholeWrite::Written && zip_update_file(job, archive, path);
  }
  // Runs whether signing worked or not; any new exit after the directory is made has to pass here.
  plat::remove_tree(work);
  if (!ok) {
    sign_error(job, "The package could not be signed.", "Package could not be signed");
    return PackageSigning::Failed;
  }
  job.report.sayf("`Cyan`     - Signed as BBS %d\n\r", job.site.bbs_number);
  return PackageSigning::Signed;
}
