// A game directory per test with a league around it, and a small zip writer
// that can make the archives a hostile peer would send (names with paths,
// links, lying sizes), which the real zip program never makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/text.h"
#include "gamesdk/crypto.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "league/archiver.h"
#include "league/league_exchange.h"
#include "league/package_signature.h"
#include "league/route_record.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_file.h"
#include "tests/harness/unit_game_dir.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace league_test {

inline uint32_t crc32_of(const std::string& data) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned mode = 0100644;        // Unix mode in the external attributes
  int64_t listed_size = -1;        // a size to claim in the listing, -1 for the true one
};

// A stored (uncompressed) zip archive made by "Unix".
inline std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    uint32_t crc = crc32_of(e.data);
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t size = static_cast<uint32_t>(e.data.size());
    uint32_t listed = e.listed_size < 0 ? size : static_cast<uint32_t>(e.listed_size);
    append_le32(&out, 0x04034b50);
    append_le16(&out, 10);
    append_le16(&out, 0);
    append_le16(&out, 0);  // stored
    append_le16(&out, 0);
    append_le16(&out, 0x21);
    append_le32(&out, crc);
    append_le32(&out, size);
    append_le32(&out, size);
    append_le16(&out, static_cast<uint16_t>(e.name.size()));
    append_le16(&out, 0);
    out += e.name;
    out += e.data;
    append_le32(&central, 0x02014b50);
    append_le16(&central, 0x0314);  // made by Unix
    append_le16(&central, 10);
    append_le16(&central, 0);
    append_le16(&central, 0);
    append_le16(&central, 0);
    append_le16(&central, 0x21);
    append_le32(&central, crc);
    append_le32(&central, listed);
    append_le32(&central, listed);
    append_le16(&central, static_cast<uint16_t>(e.name.size()));
    append_le16(&central, 0);
    append_le16(&central, 0);
    append_le16(&central, 0);
    append_le16(&central, 0);
    append_le32(&central, static_cast<uint32_t>(e.mode) << 16);
    append_le32(&central, offset);
    central += e.name;
  }
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  append_le32(&out, 0x06054b50);
  append_le16(&out, 0);
  append_le16(&out, 0);
  append_le16(&out, static_cast<uint16_t>(entries.size()));
  append_le16(&out, static_cast<uint16_t>(entries.size()));
  append_le32(&out, static_cast<uint32_t>(central.size()));
  append_le32(&out, cd_offset);
  append_le16(&out, 0);
  return out;
}

// How often `part` occurs in `text`.
inline size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

inline std::string route_record_bytes(int bbs_number, int32_t created) {
  RouteRecord r;
  std::snprintf(r.packet_date, sizeof r.packet_date, "12/21/26");
  std::snprintf(r.packet_time, sizeof r.packet_time, "10:11:12");
  r.created = created;
  std::snprintf(r.version, sizeof r.version, "1.10");
  r.bbs_number = static_cast<int16_t>(bbs_number);
  r.reserved = 1;
  uint8_t b[ROUTE_RECORD_SIZE];
  encode_route_record(r, b);
  return std::string(reinterpret_cast<char*>(b), sizeof b);
}

inline std::string reset_notice_bytes(const int16_t words[3]) {
  std::string s;
  for (int i = 0; i < 3; ++i) append_le16(&s, static_cast<uint16_t>(words[i]));
  return s;
}

// A league message from `from_handle` (`from_real`) of BBS `from_bbs`, as
// the message files hold it.
inline std::string league_message_from(const std::string& to_handle, const std::string& to_real,
                                       const std::string& from_handle, const std::string& from_real,
                                       const std::string& text, int from_bbs) {
  LeagueMessage m;
  std::snprintf(m.recipient_handle, sizeof m.recipient_handle, "%s", to_handle.c_str());
  std::snprintf(m.recipient_real_name, sizeof m.recipient_real_name, "%s", to_real.c_str());
  std::snprintf(m.message.sender_handle, sizeof m.message.sender_handle, "%s", from_handle.c_str());
  std::snprintf(m.message.sender_real_name, sizeof m.message.sender_real_name, "%s", from_real.c_str());
  m.message.sender_bbs = static_cast<int16_t>(from_bbs);
  m.message.text = text;
  return encode_league_message(m);
}

// The same from "<from_handle> Real".
inline std::string league_message(const char* to_handle, const char* to_real, const char* from_handle,
                                  const std::string& text, int from_bbs = 2) {
  return league_message_from(to_handle, to_real, from_handle, std::string(from_handle) + " Real", text, from_bbs);
}

inline PlayerRecord make_player(const char* handle, const char* real_name, int16_t home, int16_t last_day,
                                uint32_t wealth) {
  PlayerRecord r;
  std::snprintf(r.handle, sizeof r.handle, "%s", handle);
  std::snprintf(r.real_name, sizeof r.real_name, "%s", real_name);
  r.home_bbs = home;
  r.last_day = last_day;
  r.wealth = wealth;
  return r;
}

inline std::string player_bytes(const std::vector<PlayerRecord>& records) { return player_dat::file_bytes(records); }

// A key pair of a test league.
struct TestKey {
  SecretKey secret;
  PublicKey pub{};
};

// `entries` with the signature member of BBS `maker` over them (all but
// FROMBBS.DAT), made with `key`, for league `league`.
inline std::vector<ZipEntry> signed_by(std::vector<ZipEntry> entries, int maker, const TestKey& key,
                                       const std::string& league = "001") {
  std::vector<SignedMember> members;
  for (const ZipEntry& e : entries)
    if (upper(e.name) != "FROMBBS.DAT") members.push_back({e.name, e.data.size(), sha256(e.data)});
  std::string text = package_signature_text(league, maker, members);
  Signature sig{};
  EXPECT_TRUE(ed25519_sign(key.secret, key.pub, text, &sig));
  text += "signature " + hex_text(sig.data(), sig.size()) + "\n";
  entries.push_back({"QEL_ZR_S.SIG", text});
  return entries;
}

inline LeagueNode make_node(const char* address, int number, const char* name, bool linked) {
  LeagueNode n;
  std::snprintf(n.address, sizeof n.address, "%s", address);
  n.number = static_cast<int16_t>(number);
  std::snprintf(n.name, sizeof n.name, "%s", name);
  n.linked = linked ? 1 : 0;
  return n;
}

class LeagueTest : public UnitGameDir {
 protected:
  // The BBS a test plays and the job it runs the league's work in.
  Site& site = run_site();
  LeagueJob& job = run_job();

  void SetUp() override {
    UnitGameDir::SetUp();
    make_league_directories();
    use_league_directories();
    std::snprintf(run_site().netmail.league_name, sizeof run_site().netmail.league_name, "QEL_ZR League 001");
    std::snprintf(od_control.system_name, sizeof od_control.system_name, "Home BBS");
  }

  // The folders a league job works in, in the game directory.
  void make_league_directories() {
    for (const char* d : {"IN", "OUT", "OUTBOUND", "netmail", "inbound"}) plat::make_directory(dir_ + d);
  }
  // The game directory emptied, with those folders made again.
  void empty_game_directory() {
    for (const std::string& name : plat::list_directory(dir_, "*", false)) plat::remove_tree(dir_ + name);
    make_league_directories();
  }

  // League 001 with its inbound and netmail directories in the game
  // directory (again after a test started the program afresh).
  void use_league_directories() {
    std::snprintf(run_site().config.league, sizeof run_site().config.league, "001");
    std::snprintf(run_site().config.inbound_dir, sizeof run_site().config.inbound_dir, "%sinbound/", dir_.c_str());
    std::snprintf(run_site().config.netmail_dir, sizeof run_site().config.netmail_dir, "%snetmail", dir_.c_str());
    std::snprintf(run_site().netmail.netmail_dir, sizeof run_site().netmail.netmail_dir, "%snetmail", dir_.c_str());
  }

  // This BBS as `number` at `address` in a league of `nodes`.
  void become(int number, const char* address, std::vector<LeagueNode> nodes, bool wagon_wheel = false) {
    run_site().bbs_number = static_cast<int16_t>(number);
    std::snprintf(run_site().config.this_bbs_address, sizeof run_site().config.this_bbs_address, "%s", address);
    std::snprintf(run_site().netmail.own_address, sizeof run_site().netmail.own_address, "%s", address);
    run_site().netmail.nodes = std::move(nodes);
    run_site().wagon_wheel = wagon_wheel;
  }

  // This BBS as `number` (1 to 3) of the wagon wheel of BBSs 1 (the hub),
  // 2 and 3 at 1:1/1 to 1:1/3, its log in QEL1.LOG.
  void become_in_wheel_of_three(int number) {
    const std::string address = "1:1/" + std::to_string(number);
    become(number, address.c_str(),
           {make_node("1:1/1", 1, "Hub BBS", false), make_node("1:1/2", 2, "Two BBS", false),
            make_node("1:1/3", 3, "Three BBS", false)},
           true);
    od_control.log_file = dir_ + "QEL1.LOG";
  }

  // A real zip archive (deflated by zip) of one member `name` holding `data`,
  // whose listing and local header claim `claimed_size` bytes: a zip bomb
  // when the claim is smaller than the data.
  std::string deflated_zip_claiming(const std::string& name, const std::string& data,
                                    uint32_t claimed_size) const {
    plat::make_directory(dir_ + "zipwork");
    write_file("zipwork/" + name, data);
    std::string zip = dir_ + "zipwork/made.zip";
    plat::remove_file(zip);
    EXPECT_EQ(plat::spawn_wait({"zip", "-q", "-9", "-j", zip, dir_ + "zipwork/" + name}, true).exit_code, 0);
    std::string bytes = read_file("zipwork/made.zip");
    plat::remove_tree(dir_ + "zipwork");
    size_t local = bytes.find("PK\x03\x04");
    size_t central = bytes.find("PK\x01\x02");
    EXPECT_EQ(local, 0u);
    EXPECT_NE(central, std::string::npos);
    if (local != 0 || central == std::string::npos) return bytes;
    for (size_t at : {local + 22, central + 24})
      for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((claimed_size >> (8 * i)) & 0xff);
    return bytes;
  }

  // Sets the modification time of the file `name` of the game directory to
  // `seconds` before now.
  void make_older(const std::string& name, int64_t seconds) const {
    std::error_code error;
    std::filesystem::last_write_time(dir_ + name, std::filesystem::file_time_type::clock::now() -
                                                      std::chrono::seconds(seconds), error);
    ASSERT_FALSE(error) << name << ": " << error.message();
  }

  // The destination node numbers of the stored messages, in message order.
  std::vector<int> netmail_destinations() const {
    std::vector<int> nodes;
    for (int n = 1; n < 100; ++n) {
      std::string m = read_file("netmail/" + std::to_string(n) + ".msg");
      if (m.size() < 190) break;
      nodes.push_back(get_le16(m, 166));
    }
    return nodes;
  }
  std::string netmail_subject(int n) const {
    std::string m = read_file("netmail/" + std::to_string(n) + ".msg");
    return m.size() < 190 ? "" : std::string(m.c_str() + 72);
  }
  std::vector<std::string> outbound_copies() const { return plat::list_directory(dir_ + "OUTBOUND/", "ZR*"); }

  // The members of a zip archive, by the program's own listing.
  std::vector<std::string> zip_members(const std::string& path) const {
    std::vector<ArchiveMember> members;
    std::string error;
    std::vector<std::string> names;
    if (read_archive_listing(path, &members, &error))
      for (const ArchiveMember& m : members) names.push_back(m.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace league_test
