// What a league job leaves behind, as the sysop and the other BBSs would see
// it: the player file, the mailboxes, the day, and the package copies in
// OUTBOUND with their netmail.  Two runs that took the same packages must
// leave the same outcome; a copy without its netmail, a netmail without its
// copy, or a work file of a run that died are faults of their own.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/whole_file.h"
#include "gamesdk/netmail/netmail.h"
#include "league/archiver.h"
#include "league/package_bundle.h"
#include "platform/platform.h"

namespace league_test {

struct LeagueOutcome {
  std::string players;
  std::map<std::string, std::string> mailboxes;
  std::string day;
  // Destination league number -> what each copy to it carries (its members
  // but FROMBBS.DAT and the stamp, by name, size and checksum).
  std::map<int, std::multiset<std::string>> copies;
  std::vector<std::string> faults;

  bool operator==(const LeagueOutcome& o) const {
    return players == o.players && mailboxes == o.mailboxes && day == o.day && copies == o.copies &&
           faults == o.faults;
  }
};

inline std::string whole(const std::string& path) {
  std::string bytes;
  read_whole_file(path, NO_FILE_LIMIT, &bytes);
  return bytes;
}

inline std::string listing_content(const std::vector<ArchiveMember>& members);

// The packages a bundle stores (league/package_bundle.h), each as the bytes
// of its member: a bundle's members are stored, so its local records follow
// one another with the bytes as they are.
inline std::vector<std::string> bundled_packages(const std::string& bundle) {
  std::vector<std::string> packages;
  for (size_t at = 0; at + 30 <= bundle.size() && get_le32(bundle, at) == 0x04034b50;) {
    size_t size = get_le32(bundle, at + 18), name = get_le16(bundle, at + 26), extra = get_le16(bundle, at + 28);
    size_t data = at + 30 + name + extra;
    if (data + size > bundle.size()) break;
    std::string member = bundle.substr(at + 30, name);
    if (member.size() > 4 && member.compare(member.size() - 4, 4, ".ZIP") == 0)
      packages.push_back(bundle.substr(data, size));
    at = data + size;
  }
  return packages;
}

// The members of a package copy that say what it carries; for a bundle,
// what each of its packages carries.
inline std::string copy_content(const std::string& path) {
  std::vector<ArchiveMember> members;
  std::string error;
  if (!read_archive_listing(path, &members, &error)) return "unreadable: " + error;
  if (!listing_is_bundle(members)) return listing_content(members);
  std::vector<std::string> inner;
  for (const std::string& package : bundled_packages(whole(path))) {
    std::vector<ArchiveMember> listed;
    inner.push_back(parse_archive_listing(package, &listed, &error) ? listing_content(listed) : "unreadable: " + error);
  }
  std::sort(inner.begin(), inner.end());
  std::string key = "bundle of";
  for (const std::string& i : inner) key += " {" + i + "}";
  return key;
}

inline std::string listing_content(const std::vector<ArchiveMember>& members) {
  std::vector<std::string> names;
  for (const ArchiveMember& m : members) {
    if (m.name == "FROMBBS.DAT" || m.name == "QEL_ZR_R.DAT") continue;
    names.push_back(m.name + ":" + std::to_string(m.size) + ":" + std::to_string(m.crc32));
  }
  std::sort(names.begin(), names.end());
  std::string key;
  for (const std::string& n : names) key += n + " ";
  return key;
}

// The copies listed in the flow files of binkd's outbound `outbound` (zone
// 1, nodes 1:1/n for BBS n), as the game writes them: one "^" line each.
inline void flow_file_copies(const std::string& outbound, LeagueOutcome* o, std::set<std::string>* announced) {
  for (const std::string& name : plat::list_directory(outbound, "*", false)) {
    if (name.size() != 12 || name.compare(9, 3, "flo") != 0) {
      o->faults.push_back("outbound/" + name + " left behind");
      continue;
    }
    int node = std::stoi(name.substr(4, 4), nullptr, 16);
    std::string text = whole(outbound + name);
    if (!text.empty() && text.back() != '\n') o->faults.push_back("outbound/" + name + " ends in a cut line");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = std::min(text.find('\n', start), text.size());
      std::string line = text.substr(start, end - start);
      start = end + 1;
      std::string copy = line.substr(line.empty() || line[0] != '^' ? 0 : 1);
      if (line.empty() || line[0] != '^' || !plat::is_regular_file(copy)) {
        o->faults.push_back("outbound/" + name + " lists what is not a copy: " + line);
        continue;
      }
      if (!announced->insert(copy).second) o->faults.push_back("two lines for " + copy);
      o->copies[node].insert(copy_content(copy));
    }
  }
}

// With `flow_outbound`, the copies listed there count as announced too.
inline LeagueOutcome league_outcome(const std::string& dir, const std::string& netmail_dir,
                                    const std::string& inbound_dir, const std::string& flow_outbound = "") {
  LeagueOutcome o;
  o.players = whole(dir + "PLAYER.DAT");
  o.day = whole(dir + "CURRENT.DAY");
  for (const std::string& name : plat::list_directory(dir, "*.MSG", false)) o.mailboxes[name] = whole(dir + name);
  std::set<std::string> announced;
  if (!flow_outbound.empty()) flow_file_copies(flow_outbound, &o, &announced);
  for (const std::string& name : plat::list_directory(netmail_dir, "*.msg", false)) {
    std::string m = whole(netmail_dir + name);
    if (m.size() < NETMAIL_HEADER_SIZE) {
      o.faults.push_back("netmail " + name + " is cut short");
      continue;
    }
    NetmailHeader h;
    decode_netmail_header(byte_at(m, 0), &h);
    std::string copy = h.subject[0] == '^' ? h.subject + 1 : h.subject;
    if (!plat::is_regular_file(copy)) {
      o.faults.push_back("netmail " + name + " for a copy that is not there");
      continue;
    }
    if (!announced.insert(copy).second) o.faults.push_back("two netmails for " + copy);
    o.copies[h.dest_node].insert(copy_content(copy));
  }
  for (const std::string& name : plat::list_directory(dir + "OUTBOUND/", "*", false)) {
    std::string path = plat::absolute_path(dir + "OUTBOUND/" + name);
    if (name.rfind("ZR", 0) == 0 && plat::is_regular_file(path)) {
      if (!announced.count(path)) o.faults.push_back("copy " + name + " without its netmail");
    } else {
      o.faults.push_back("OUTBOUND/" + name + " left behind");
    }
  }
  for (const std::string& name : plat::list_directory(dir + "IN/", "*", false))
    o.faults.push_back("IN/" + name + " left behind");
  for (const std::string& name : plat::list_directory(dir, ".zr-in-*", false))
    o.faults.push_back(name + " left behind");
  for (const std::string& name : plat::list_directory(inbound_dir, "*", false))
    o.faults.push_back("inbound/" + name + " left behind");
  for (const std::string& name : plat::list_directory(netmail_dir, "*.NEW", false))
    o.faults.push_back("netmail/" + name + " left behind");
  for (const std::string& name : plat::list_directory(dir, "*.NEW", false)) o.faults.push_back(name + " left behind");
  return o;
}

// The outcome as text, for a failure's message.
inline std::string describe(const LeagueOutcome& o) {
  std::string t = "PLAYER.DAT " + std::to_string(o.players.size()) + " bytes, CURRENT.DAY " +
                  std::to_string(o.day.size()) + " bytes";
  if (o.day.size() == 2) t += " (day " + std::to_string(get_le16_signed(o.day, 0)) + ")";
  t += "\n";
  for (const auto& [name, box] : o.mailboxes) t += "  " + name + ": " + std::to_string(box.size()) + " bytes\n";
  for (const auto& [node, copies] : o.copies) {
    t += "  to " + std::to_string(node) + ":";
    for (const std::string& c : copies) t += " [" + c + "]";
    t += "\n";
  }
  for (const std::string& f : o.faults) t += "  fault: " + f + "\n";
  return t;
}

}  // namespace league_test
