// Damaged and hostile files met by the real program: a drop file, the two
// configuration files, the player file and the day, a mailbox, the art, and
// league packages.  Each ends in a clear message and a log line with nothing
// lost, and no control sequence from a file reaches a caller's terminal raw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/door_steps.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// The longest run_job waits for a batch job, 30 seconds; the interactive doors below are given
// 8000 ms instead. The exit code comes back as an optional, so each test asserts has_value before
// it reads the code.
constexpr int kJobTimeoutMs = 30000;

// A record with texts copied byte for byte (no terminator added), so that
// a test can store what a damaged or hostile file would hold.
std::string player_bytes(int16_t account, const std::string& handle, const std::string& real_name,
                         int16_t bbs = 0, uint32_t wealth = 100) {
  PlayerRecord r;
  // At most one byte less than the field is copied, so a longer text is cut and the field's last
  // byte stays as PlayerRecord set it up. The count comes from size(), so control bytes go in
  // unchanged.
  std::memcpy(r.handle, handle.data(), std::min(handle.size(), sizeof r.handle - 1));
  std::memcpy(r.real_name, real_name.data(), std::min(real_name.size(), sizeof r.real_name - 1));
  r.account = account;
  r.home_bbs = bbs;
  r.wealth = wealth;
  for (auto& colour : r.board)
    for (auto& piece : colour) piece = PIECE_IN_START;
  return player_dat::record_bytes(r);
}

// Builds one encoded message with the same cut as player_bytes for the two name fields. The
// results can be joined end to end to make a .MSG file of several messages, as the damaged mailbox
// test does.
std::string mailbox_bytes(const std::string& handle, const std::string& real_name, const std::string& text) {
  MailboxRecord m;
  std::memcpy(m.sender_handle, handle.data(), std::min(handle.size(), sizeof m.sender_handle - 1));
  std::memcpy(m.sender_real_name, real_name.data(), std::min(real_name.size(), sizeof m.sender_real_name - 1));
  m.sender_bbs = 1;
  m.text = text;
  return encode_mailbox_record(m);
}

// Runs the door as a batch job with `mode` as its one argument and gives back its exit code. When
// `output` is given it is filled even if there is no exit code, so a failing test can still print
// what the job said.
std::optional<int> run_job(GameDir& dir, const std::string& mode, std::string* output = nullptr) {
  CallerOptions o;
  o.mode = LinkMode::Batch;
  o.args = std::vector<std::string>{mode};
  ScriptedCaller job(dir, o);
  std::optional<int> code = job.wait_exit(kJobTimeoutMs);
  // Taken after the wait, so that it covers the whole run, and joined from both channels, so that
  // a search finds a message whichever one carried it.
  if (output) *output = job.raw_output() + job.console_output();
  return code;
}

// The sequences hidden in the files below; the door itself never sends any
// of them (it sends no OSC, no status request and no red SGR before text).
const std::vector<std::string> kHostile = {"\x1b]0;PWN", "\x1b[6n", "\x1b[2JZAP", "\x1b[2JSPAM",
                                           "\x1b[31mRED", "\x1b[2JBBS", "PWN\x07"};

void expect_none_raw(const std::string& raw, const char* where) {
  for (const std::string& s : kHostile) {
    // ESC is spelled out in letters, so that a failure report does not itself send the escape
    // sequence to the terminal of whoever runs the tests.
    std::string shown;
    for (char c : s) shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    EXPECT_EQ(raw.find(s), std::string::npos) << shown << " reached the caller raw in " << where;
  }
}

// Plants escape sequences in a league node's name, in handles and real names and in a message,
// then walks the caller through the screens once with ANSI and once without, searching everything
// sent for the raw forms.
TEST(HostileInput, EscapeSequencesInHandlesNamesAndTextsNeverReachTheCallerRaw) {
  GameDir dir;
  dir.stamp_today();
  dir.config.league = "ZL";
  dir.config.this_bbs_address = "1:100/1";
  dir.write_config();
  InterBbsFile league;
  // Players 1 and 2 below have BBS 2 as their home, which ties the hostile BBS name to records in
  // the player file.
  league.nodes = {{"1:100/1", 1, "Zarlo Test BBS", "", ""}, {"1:100/2", 2, "\x1b[2JBBS Two", "", ""}};
  dir.write_interbbs(league);
  // The account numbers match the positions in the file, 0 to 2. Record 0 is the caller's own, and
  // its mailbox is the 0.MSG written next.
  dir.write_file("PLAYER.DAT", player_bytes(0, "Tester", "Test Caller", 1, 50) +
                                   player_bytes(1, "\x1b]0;PWN\x07\x1b[2JZAP", "Mallory\x1b[6n", 2, 900) +
                                   player_bytes(2, "Plain", "\x1b[31mRED", 2, 300));
  dir.write_file("0.MSG", mailbox_bytes("\x1b[2JSPAM", "Spammer\x1b[6n",
                                        "Hello\x1b]0;PWN\x07 there\r\n\x1b[31mRED\r\n"));
  // Both calls share one game directory, so the order matters: the ANSI call comes first and
  // answers the waiting message, and the plain call expects the menu straight away.
  for (bool ansi : {true, false}) {
    CallerOptions o;
    o.ansi = ansi;
    ScriptedCaller caller(dir, o);
    if (ansi) {
      // The message waiting in the mailbox is shown first.
      STEP(caller, "Press any key", " ");
      STEP(caller, "reply to this message", "N");
    }
    STEP(caller, kMenuPrompt, "L");
    STEP(caller, "Press any key", " ");
    STEP(caller, kMenuPrompt, "C");
    STEP(caller, "Press any key", " ");
    quit_door(caller);
    expect_none_raw(caller.raw_output(), ansi ? "an ANSI call" : "a plain call");
    // Guards against an empty success: the raw search would also pass if the hostile record had
    // never been shown, so its printable letters must be there.
    EXPECT_NE(caller.raw_output().find("PWN"), std::string::npos) << "the handle is shown, made harmless";
  }
  EXPECT_EQ(dir.log().find('\x1b'), std::string::npos) << dir.log();
}

TEST(HostileInput, ADamagedDropFileIsRefusedWithAReason) {
  struct Case {
    const char* what;
    // A std::string and not a C string, because the binary case starts with a NUL; its explicit
    // length of 9 keeps the bytes after it.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"binary", std::string("\x00\x01\x02\xff\xfe\x1b[2J", 9)},
      {"cut after two lines", "2\r\n5\r\n"},
      {"one endless line", std::string(200000, 'A')},
  };
  for (const Case& c : cases) {
    GameDir dir;
    dir.stamp_today();
    dir.write_file("DOOR32.SYS", c.bytes);
    CallerOptions o;
    o.mode = LinkMode::Stdio;
    // The harness is to supply no drop file of its own; the door gets the damaged one through -D.
    o.drop = DropKind::None;
    o.args = std::vector<std::string>{"-N", "1", "-D", dir.file("DOOR32.SYS")};
    ScriptedCaller door(dir, o);
    std::optional<int> code = door.wait_exit(8000);
    ASSERT_TRUE(code.has_value()) << c.what;
    EXPECT_EQ(1, *code) << c.what;
    EXPECT_NE(door.console_output().find("Cannot start the door"), std::string::npos)
        << c.what << "\n" << door.console_output();
    EXPECT_NE(dir.log().find("Cannot start the door"), std::string::npos) << c.what;
    EXPECT_EQ(dir.log().find('\x1b'), std::string::npos) << c.what;
    // The refusal must come before the door leaves any trace: no online marker for node 1, the
    // node given with -N, and no new player file.
    EXPECT_FALSE(dir.exists("ONLINE.1")) << c.what;
    EXPECT_FALSE(dir.exists("PLAYER.DAT")) << c.what;
  }
}

TEST(HostileInput, DamagedConfigurationFilesLeaveTheJobsRunning) {
  // The length is given explicitly because a plain C string would end at the first NUL.
  std::string nul_line("MaxGames \x00\x00\x00 7\r\n", 17);
  struct Case {
    const char* what;
    std::string game_cfg;      // appended to QEL_ZR.CFG
    std::string interbbs_cfg;  // the whole INTERBBS.CFG
  } cases[] = {
      {"binary", std::string("\x00\xff\x1a\x1b[2J\r\n\x80\x81", 10), std::string("\x00\xff\x1b[2J\x1a", 6)},
      {"endless lines", std::string(100000, 'X') + "\r\n", "LinkWith " + std::string(100000, '9') + "\r\n"},
      {"NUL inside a line", nul_line, "ThisBBS 1\r\nLinkWith 1:1/1\x00\x00\r\nLinkNumber 1\r\n"},
      {"huge numbers", "MaxGames 99999999999999999999\r\nTotalNodes -7\r\nLength 1e99\r\n",
       "LinkWith 1:99999999/99999999.999999\r\nLinkNumber 999999999\r\nLinkHost 1 2 99999999999 -5\r\n"
       "Max_Games -99999999999\r\nLength 99999999999\r\n"},
      {"keys without values", "League\r\nThisBBSAddress\r\nNetMailDir\r\nInboundDir\r\n",
       "LinkWith\r\nLinkNumber\r\nLinkName\r\nLinkHost\r\n"},
  };
  for (const Case& c : cases) {
    GameDir dir;
    dir.stamp_today();
    dir.config.league = "ZL";
    dir.config.this_bbs_address = "1:1/1";
    dir.write_config();
    // The damage follows the good settings from write_config, so the job has already met a valid
    // league and address when it reaches the bad lines.
    dir.write_file("QEL_ZR.CFG", dir.read_file("QEL_ZR.CFG") + c.game_cfg);
    dir.write_file("INTERBBS.CFG", c.interbbs_cfg);
    // The two jobs run one after the other in the same directory, so BULLETINS also works on
    // whatever ROUTE left behind.
    for (const char* job : {"ROUTE", "BULLETINS"}) {
      std::string out;
      std::optional<int> code = run_job(dir, job, &out);
      ASSERT_TRUE(code.has_value()) << c.what << " " << job;
      EXPECT_EQ(0, *code) << c.what << " " << job << "\n" << out;
    }
    // A caller still gets in and out.
    ScriptedCaller caller(dir);
    // There is no player file, so the caller is asked to join. Declining ends the call after one
    // key press, which is why the test waits for the exit without quit_door.
    STEP(caller, "Would you like to join", "N");
    STEP(caller, "Press any key", " ");
    std::optional<int> code = caller.wait_exit(8000);
    ASSERT_TRUE(code.has_value()) << c.what << "\n" << caller.screen_dump();
    EXPECT_EQ(0, *code) << c.what;
  }
}

TEST(HostileInput, ADamagedPlayerFileAndDayAreReadWithoutLosingAWholeRecord) {
  GameDir dir;
  dir.stamp_today();
  // Record 0 has no terminator anywhere, record 1 is whole, then half a record.
  std::string no_nul(PLAYER_RECORD_SIZE, '\xff');
  std::string whole = player_bytes(1, "Other", "Other Player", 1, 700);
  std::string half(60, '\x1b');
  dir.write_file("PLAYER.DAT", no_nul + whole + half);
  dir.write_file("CURRENT.DAY", "\x07");  // one byte of the two
  ScriptedCaller caller(dir);
  STEP(caller, "Would you like to join", "Y");
  STEP(caller, "Please enter the handle", "Newcomer\r");
  STEP(caller, "read the instructions", "N");
  STEP(caller, kMenuPrompt, "L");
  // Record 1 must still be listed although the record before it is damaged.
  ASSERT_TRUE(caller.wait_for_text("Other")) << caller.screen_dump();
  EXPECT_TRUE(caller.wait_for_text("Newcomer")) << caller.screen_dump();
  caller.send(" ");
  quit_door(caller);
  std::string after = dir.player_dat();
  // The whole records are untouched; the newcomer took the place of the half one.
  ASSERT_EQ(after.size(), 3 * PLAYER_RECORD_SIZE);
  EXPECT_EQ(after.substr(0, PLAYER_RECORD_SIZE), no_nul);
  EXPECT_EQ(after.substr(PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE), whole);
  PlayerRecord r;
  decode_player_record(reinterpret_cast<const uint8_t*>(after.data()) + 2 * PLAYER_RECORD_SIZE, &r);
  EXPECT_STREQ(r.handle, "Newcomer");
  // The file began as two whole records and 60 stray bytes. The new record therefore starts at 2 *
  // PLAYER_RECORD_SIZE, over the stray bytes, and its account is that position, 2.
  EXPECT_EQ(r.account, 2);
  expect_none_raw(caller.raw_output(), "the listing");
}

TEST(HostileInput, ADamagedMailboxShowsWhatIsWholeAndKeepsTheRest) {
  GameDir dir;
  dir.stamp_today();
  dir.write_file("PLAYER.DAT", player_bytes(0, "Tester", "Test Caller"));
  std::string bad = mailbox_bytes("Liar", "Liar Two", "");
  // The length is stored low byte first: 0x30 here and 0x75 in the next byte make 0x7530, which is
  // 30000.
  bad[74] = '\x30';  // a length of 30000: far past the message buffer
  bad[75] = '\x75';
  // A whole message, then the one with the false length, then 500 filler bytes, far fewer than the
  // 30000 claimed. The first must still be shown and the reader must stop at the second.
  dir.write_file("0.MSG", mailbox_bytes("Friend", "Friend One", "The first one is whole\r\n") + bad +
                              std::string(500, 'x'));
  CallerOptions o;
  o.ansi = false;
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_seen("The first one is whole")) << caller.screen_dump();
  STEP(caller, "Press any key", " ");
  // The plain call words this prompt differently from the ANSI call, which asks "reply to this
  // message".
  STEP(caller, "Do you want to reply", "N");
  ASSERT_TRUE(caller.wait_for_seen("The rest of the Player's .MSG file is damaged")) << caller.screen_dump();
  quit_door(caller);
  EXPECT_NE(dir.log().find("bad length"), std::string::npos) << dir.log();
  EXPECT_TRUE(dir.exists("0.BAD"));  // kept for the sysop, not lost
  EXPECT_FALSE(dir.exists("0.MSG"));
}

TEST(HostileInput, ADamagedArtLibraryIsReportedAndTheCallerGoesOn) {
  GameDir dir;
  dir.stamp_today();
  dir.write_file("PLAYER.DAT", player_bytes(0, "Tester", "Test Caller"));
  // One stored byte changed in every line of every screen: no end mark checks out.
  for (const char* lib : {"QEL_ANS.ART", "QEL_ASC.ART"}) {
    std::string bytes = dir.read_file(lib);
    // Makes sure the library was really there; with an empty file the loop would change nothing.
    ASSERT_GT(bytes.size(), 1000u) << lib;
    for (size_t at = 0; at < bytes.size();) {
      size_t end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      // Changes the second byte of a line and keeps its length, so the line breaks stay in place:
      // "ABCD" becomes "AQCD", and "AQCD" becomes "ARCD", so the byte always differs. Lines of
      // three bytes or fewer and lines starting with "@#" are left alone.
      if (end - at > 3 && bytes.compare(at, 2, "@#") != 0) bytes[at + 1] = bytes[at + 1] == 'Q' ? 'R' : 'Q';
      at = end + 1;
    }
    dir.write_file(lib, bytes);
  }
  ScriptedCaller caller(dir);
  STEP(caller, kMenuPrompt, "I");
  STEP(caller, "Which", "Q");
  quit_door(caller);
  EXPECT_NE(dir.log().find("Damaged art library"), std::string::npos) << dir.log();
}

// Builds a real zip, falsifies the size its headers give for the player file, and lets the INBOUND
// job find it. The package must end up in REFUSED with none of its records in the game.
TEST(HostileInput, ALyingZipMemberIsStoppedAndThePackageRefused) {
  GameDir dir;
  dir.stamp_today();
  dir.make_dir("inbound");
  dir.config.league = "001";
  dir.config.this_bbs_address = "1:1/3";
  dir.config.inbound_dir = dir.path() + "inbound/";
  dir.write_config();
  InterBbsFile league;
  league.nodes = {{"1:1/1", 1, "One", "", ""}, {"1:1/3", 3, "Three", "", ""}};
  dir.write_interbbs(league);
  // 8 MiB of one player record over and over, deflated to a few kilobytes,
  // listed as one record.
  std::string record = player_bytes(0, "Bomb", "Bomb Maker", 1, 1);
  std::string data;
  while (data.size() < (8u << 20)) data += record;
  dir.make_dir("work");
  dir.write_file("work/QEL_ZR_P.DAT", data);
  dir.write_file("work/FROMBBS.DAT", "1:1/1\r\n");
  std::string zip = dir.file("work/b.zip");
  // -j stores bare file names without the work directory. The player file is named first, so the
  // first local and the first central header found below are its own.
  ASSERT_EQ(0, plat::spawn_wait({"zip", "-q", "-9", "-j", zip, dir.file("work/QEL_ZR_P.DAT"),
                                 dir.file("work/FROMBBS.DAT")}, true).exit_code);
  std::string bytes = dir.read_file("work/b.zip");
  dir.remove("work/QEL_ZR_P.DAT");
  size_t local = bytes.find("PK\x03\x04");
  size_t central = bytes.find("PK\x01\x02");
  ASSERT_EQ(local, 0u);
  ASSERT_NE(central, std::string::npos);
  // In the ZIP format the unpacked size is a four-byte little-endian field, at offset 22 of a
  // local header and 24 of a central one. Both copies are changed so that they agree on the false
  // size. Only the low byte is filled, so this gives the record size only while PLAYER_RECORD_SIZE
  // is at most 255. The compressed data is not touched.
  for (size_t at : {local + 22, central + 24}) {
    bytes[at] = static_cast<char>(PLAYER_RECORD_SIZE);
    bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
  }
  dir.write_file("inbound/ZR030101.001", bytes);
  std::string out;
  std::optional<int> code = run_job(dir, "INBOUND", &out);
  ASSERT_TRUE(code.has_value());
  // A refused package does not make the job itself fail; the refusal shows in the output and the
  // log.
  EXPECT_EQ(0, *code) << out;
  EXPECT_NE(out.find("did not unpack within the size its listing gives"), std::string::npos) << out;
  EXPECT_NE(dir.log(0).find("refused: a member could not be unpacked as listed; kept in REFUSED"), std::string::npos)
      << dir.log(0);
  EXPECT_TRUE(dir.exists("REFUSED/ZR030101.001"));
  // No part of a record may have been written; an empty player file passes too.
  EXPECT_EQ(dir.player_dat().size() % PLAYER_RECORD_SIZE, 0u);
  EXPECT_EQ(dir.player_dat().find("Bomb"), std::string::npos);
  EXPECT_FALSE(dir.exists("IN/QEL_ZR_P.DAT"));
  EXPECT_FALSE(dir.exists("inbound/ZR030101.001"));
}

}  // namespace
}  // namespace harness
