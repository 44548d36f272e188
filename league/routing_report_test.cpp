/*
 * Checks the routing stamp's byte coding, its hours-and-minutes text and the two bulletins made
 * from stored stamps. The plain tests call the coding functions directly. The fixture tests
 * describe a league with become, store stamps for its nodes, run make_routing_bulletins and
 * compare the files it leaves.
 */
#include <gtest/gtest.h>

#include "league/league_jobs.h"
#include "league/league_test_support.h"

namespace league_test {
namespace {

class RoutingReport : public LeagueTest {
 protected:
  // Plays the receiver's part: the sender's stamp is decoded from its bytes, then the two fields
  // that the receiver owns are filled in. An arrival before the creation gives a negative route
  // time.
  void store(int bbs, int32_t created, int32_t arrived) {
    RouteRecord record;
    std::string bytes = route_record_bytes(bbs, created);
    decode_route_record(reinterpret_cast<const uint8_t*>(bytes.data()), &record);
    record.arrived = arrived;
    record.route_seconds = arrived - created;
    store_route_record(job, record);
  }
  // Splits at CR LF only, so a bare line feed would stay inside a line and upset the expected
  // counts.
  std::vector<std::string> lines(const std::string& name) {
    std::string text = read_file(name);
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
      out.push_back(text.substr(start, p - start));
    // A file that ends in CR LF gives no extra empty line; text after the last CR LF is still
    // kept.
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
  }
};

TEST(RouteTime, HoursAndMinutes) {
  EXPECT_EQ(route_time_text(3725), "01:02");
  EXPECT_EQ(route_time_text(0), "00:00");
  // Seconds are dropped, not rounded.
  EXPECT_EQ(route_time_text(59), "00:00");
  EXPECT_EQ(route_time_text(36000 + 59 * 60), "10:59");
  EXPECT_EQ(route_time_text(-3725), "-01:-02");
}

TEST(RouteRecordCoding, ByteMap) {
  RouteRecord r;
  std::snprintf(r.packet_date, sizeof r.packet_date, "12/22/26");
  std::snprintf(r.packet_time, sizeof r.packet_time, "13:14:15");
  // Four different bytes, so a wrong byte order shows: 04 must come first, at offset 18, and 01
  // last, at 21.
  r.created = 0x01020304;
  r.arrived = -2;
  r.route_seconds = 3725;
  std::snprintf(r.version, sizeof r.version, "1.10");
  r.bbs_number = 0x0102;
  r.reserved = 1;
  uint8_t b[ROUTE_RECORD_SIZE];
  encode_route_record(r, b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 9), std::string("12/22/26\0", 9));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 9, 9), std::string("13:14:15\0", 9));
  EXPECT_EQ(b[18], 0x04);
  EXPECT_EQ(b[21], 0x01);
  EXPECT_EQ(b[22], 0xfe);
  EXPECT_EQ(b[25], 0xff);
  EXPECT_EQ(b[26], 3725 & 0xff);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 30, 6), std::string("1.10\0\0", 6));
  EXPECT_EQ(b[36], 0x02);
  EXPECT_EQ(b[37], 0x01);
  EXPECT_EQ(b[38], 1);
  EXPECT_EQ(b[39], 0);
  // A record without NULs never runs past its fields.
  uint8_t junk[ROUTE_RECORD_SIZE];
  std::memset(junk, 'A', sizeof junk);
  RouteRecord back;
  decode_route_record(junk, &back);
  EXPECT_EQ(std::strlen(back.packet_date), 8u);
  EXPECT_EQ(std::strlen(back.version), 5u);
}

TEST_F(RoutingReport, RowsForEveryNode) {
  become(2, "1:1/2",
         {make_node("1:1/1", 1, "The First BBS Of Them All", false), make_node("1:1/2", 2, "Two", false),
          make_node("1:1/3", 3, "Three", false)});
  // The row of BBS 2 must show this name and not "Two" from the node list.
  site.bbs_name = "Our Own Board";
  store(1, 1000, 1000 + 3725);
  make_routing_bulletins(job);
  std::vector<std::string> asc = lines("BBSTIMES.ASC");
  // Six heading lines and three rows, so the first node's row is at index 6.
  ASSERT_EQ(asc.size(), 9u);
  EXPECT_EQ(asc[2], "                *** Routing Times for QEL_ZR ***");
  EXPECT_EQ(asc[4], "  #  BBS Name                  Route Time (Packet Date)     Version");
  EXPECT_EQ(asc[5], std::string(79, '-'));
  // The 25-character name is expected as its first 20 characters, so it is cut before the row's
  // own limit of 25 applies.
  EXPECT_EQ(asc[6], "  1  The First BBS Of The      01:02 (12/21/26 10:11:12)    1.10");
  EXPECT_EQ(asc[7], "  2  Our Own Board             Created Report               1.10");
  EXPECT_EQ(asc[8], "  3  Three                     No data available");
  std::string ans = read_file("BBSTIMES.ANS");
  EXPECT_NE(ans.find(std::string(79, static_cast<char>(196))), std::string::npos);
  EXPECT_NE(ans.find("\033[0;1;35m01:02 \033[0;1;37m(12/21/26 10:11:12)"), std::string::npos);
  EXPECT_NE(ans.find("\033[0;37mNo data available\r\n"), std::string::npos);
  // 257 slots of 40 bytes: storing the stamp of one BBS leaves the file at its full size.
  EXPECT_EQ(read_file("ROUTEINF.DAT").size(), 10280u);
}

TEST_F(RoutingReport, NoLeagueGivesHeadingsOnlyAndFutureStampsGoNegative) {
  make_routing_bulletins(job);
  EXPECT_EQ(lines("BBSTIMES.ASC").size(), 6u);  // two blank lines, title, blank, column titles, rule
  become(2, "1:1/2", {make_node("1:1/1", 1, "One", false)});
  store(1, 10000, 10000 - 3725);
  make_routing_bulletins(job);
  // The 38 characters are 3 for the number, 2 spaces, 25 for the name, 1 space and 7 for the time,
  // which two minus signs make wider than the usual 5.
  EXPECT_EQ(lines("BBSTIMES.ASC")[6].substr(0, 38), "  1  One                       -01:-02");
}

}  // namespace
}  // namespace league_test
