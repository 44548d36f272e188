/*
 * Pins down the signature member of a league package from two sides: which texts the parser takes,
 * and which packages the check then accepts. The parse tests need no keys, since a well-formed
 * signature line is enough there; a round trip ties the text builder to the parser. The check
 * tests sign small packages with keys made afresh for each test, alter one thing at a time and go
 * through the fixture's check(), which parses first and verifies afterwards. They rely on keys set
 * in run_site() being seen through the fixture's site.
 */
#include "league/package_signature.h"

#include <gtest/gtest.h>

#include "league/league_test_support.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace league_test {
namespace {

const char* const kHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Right in form only: the parser is given no key, so 128 lower-case hex digits pass it although
// nobody signed anything.
const std::string kSig(128, 'a');

// `members` must bring its own line ends. A case replaces `tail` to damage the signature line or
// leave out its line end while the header stays good.
std::string member_text(const std::string& members, const std::string& tail = "signature " + kSig + "\n") {
  return "QEL_ZR package signature 1\nleague 001\nmaker 2\n" + members + tail;
}

TEST(PackageSignatureParse, TakesOnlyTheFormat) {
  const std::string one = std::string("member QEL_ZR_P.DAT 126 ") + kHash + "\n";
  // The cases come in near pairs that mark the edge of a rule: size 0 is taken but 0126 is not,
  // and maker 2 is taken but 0, 02 and +2 are not. The repeated name differs in letter case, so an
  // exact comparison of names would miss it.
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"two members", member_text(one + "member QEL_ZR_R.DAT 40 " + kHash + "\n"), true},
      {"no members", member_text(""), true},
      {"another game", "XYZ package signature 1\nleague 001\nmaker 2\nsignature " + kSig + "\n", false},
      {"a later format", "QEL_ZR package signature 2\nleague 001\nmaker 2\nsignature " + kSig + "\n", false},
      {"no league", "QEL_ZR package signature 1\nleague \nmaker 2\nsignature " + kSig + "\n", false},
      {"maker 0", "QEL_ZR package signature 1\nleague 001\nmaker 0\nsignature " + kSig + "\n", false},
      {"maker not a number", "QEL_ZR package signature 1\nleague 001\nmaker +2\nsignature " + kSig + "\n", false},
      {"maker too large", "QEL_ZR package signature 1\nleague 001\nmaker 99999\nsignature " + kSig + "\n", false},
      {"maker with a leading zero", "QEL_ZR package signature 1\nleague 001\nmaker 02\nsignature " + kSig + "\n", false},
      {"size with a leading zero", member_text("member QEL_ZR_P.DAT 0126 " + std::string(kHash) + "\n"), false},
      {"size 0", member_text("member QEL_ZR_P.DAT 0 " + std::string(kHash) + "\n"), true},
      {"no line end at the end", member_text(one, "signature " + kSig), false},
      {"text after the signature", member_text(one) + "member X 1 " + kHash + "\n", false},
      {"a carriage return", member_text("member QEL_ZR_P.DAT 126 " + std::string(kHash) + "\r\n"), false},
      {"upper-case digits", member_text("member QEL_ZR_P.DAT 126 BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n"), false},
      {"a short hash", member_text("member QEL_ZR_P.DAT 126 ba78\n"), false},
      {"a path as name", member_text("member ../QEL_ZR_P.DAT 126 " + std::string(kHash) + "\n"), false},
      {"two blanks", member_text("member  QEL_ZR_P.DAT 126 " + std::string(kHash) + "\n"), false},
      {"larger than a member may be", member_text("member QEL_ZR_P.DAT 99999999999 " + std::string(kHash) + "\n"), false},
      {"one name twice", member_text(one + "member qel_zr_p.dat 1 " + kHash + "\n"), false},
      {"FROMBBS.DAT listed", member_text("member FROMBBS.DAT 6 " + std::string(kHash) + "\n"), false},
      {"itself listed", member_text("member QEL_ZR_S.SIG 6 " + std::string(kHash) + "\n"), false},
      {"a short signature", member_text(one, "signature abcd\n"), false},
      {"no signature line", "QEL_ZR package signature 1\nleague 001\nmaker 2\n" + one, false},
      {"a line too long", member_text("member " + std::string(300, 'A') + " 1 " + kHash + "\n"), false},
      {"a control character", member_text("member QEL_ZR_P.DAT 126 " + std::string(kHash) + "\x1b\n"), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a reason left by an earlier refusal cannot satisfy the check for a
    // non-empty one below.
    PackageSignature sig;
    std::string why;
    EXPECT_EQ(parse_package_signature(c.text, &sig, &why), c.ok) << c.what << ": " << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.what;
    }
  }
  std::string members;
  // The <= makes 257 members, M0 to M256. At under 80 bytes a line they come to about 20 KB, well
  // below PACKAGE_SIGNATURE_CAP, so the size of the text is no ground for refusing it.
  for (size_t i = 0; i <= PACKAGE_SIGNED_MEMBERS; ++i)
    members += "member M" + std::to_string(i) + " 1 " + kHash + "\n";
  PackageSignature sig;
  std::string why;
  EXPECT_FALSE(parse_package_signature(member_text(members), &sig, &why)) << "one member more than the cap";
  EXPECT_FALSE(parse_package_signature(std::string(PACKAGE_SIGNATURE_CAP + 1, 'x'), &sig, &why));
}

TEST(PackageSignatureParse, GivesWhatWasSigned) {
  // Given in the wrong order and with different sizes and hashes, so the test also sees that each
  // size and hash moves with its name when the members are sorted.
  std::vector<SignedMember> members = {{"QEL_ZR_R.DAT", 40, sha256("r")}, {"QEL_ZR_P.DAT", 126, sha256("p")}};
  std::string text = package_signature_text("001", 7, members);
  // The members stand by upper-case name, whatever order they came in.
  EXPECT_LT(text.find("QEL_ZR_P.DAT"), text.find("QEL_ZR_R.DAT"));
  // The builder leaves the signature line off, so it is added here to make a complete member.
  std::string whole = text + "signature " + kSig + "\n";
  PackageSignature sig;
  std::string why;
  ASSERT_TRUE(parse_package_signature(whole, &sig, &why)) << why;
  EXPECT_EQ(sig.league, "001");
  EXPECT_EQ(sig.maker, 7);
  ASSERT_EQ(sig.members.size(), 2u);
  EXPECT_EQ(sig.members[0].name, "QEL_ZR_P.DAT");
  EXPECT_EQ(sig.members[0].size, 126u);
  EXPECT_EQ(sig.members[0].hash, sha256("p"));
  // Must match byte for byte: the signature is verified over signed_text, and one differing byte
  // would make a true signature fail.
  EXPECT_EQ(sig.signed_text, text);
}

class PackageSignatureCheck : public LeagueTest {
 protected:
  void SetUp() override {
    LeagueTest::SetUp();
    ASSERT_TRUE(ed25519_make_key(&two_.secret, &two_.pub));
    ASSERT_TRUE(ed25519_make_key(&three_.secret, &three_.pub));
    // Each entry is the BBS number, whether its key is usable, and the key. BBS 1 is left out on
    // purpose, for the case of a maker without a key.
    run_site().keys = {{2, true, two_.pub}, {3, true, three_.pub}};
  }
  // Takes a package as archive entries and keys them by upper-case name, as
  // check_signature_against expects. A missing or malformed signature member comes back as
  // Invalid, not Absent; when it is missing, the reason stays empty.
  SignatureResult check(const std::vector<ZipEntry>& entries) {
    PackageSignature sig;
    std::string why;
    std::map<std::string, std::string> contents;
    for (const ZipEntry& e : entries) contents[upper(e.name)] = e.data;
    auto it = contents.find("QEL_ZR_S.SIG");
    if (it == contents.end() || !parse_package_signature(it->second, &sig, &why)) {
      SignatureResult r;
      r.check = SignatureCheck::Invalid;
      r.why = why;
      return r;
    }
    return check_signature_against(site, sig, contents);
  }
  TestKey two_, three_;
};

TEST_F(PackageSignatureCheck, EveryMemberButFrombbsIsBound) {
  const std::vector<ZipEntry> plain = {{"QEL_ZR_P.DAT", "players"}, {"QEL_ZR_R.DAT", "stamp"}};
  std::vector<ZipEntry> good = signed_by(plain, 2, two_);
  good.push_back({"FROMBBS.DAT", "1:1/1\n"});  // a forwarder's, outside the signature
  SignatureResult r = check(good);
  EXPECT_EQ(r.check, SignatureCheck::Valid) << r.why;
  EXPECT_EQ(r.maker, 2);

  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    // A part of the expected reason, so a package refused on other grounds fails its case.
    // "PLAYERS" is as long as "players", 7 bytes, so only the hash can tell them apart. The cases
    // that pick good[1] and good[2] need the signature member to be one of them, or check() would
    // return no reason.
    const char* why;
  } cases[] = {
      {"a changed member", {{"QEL_ZR_P.DAT", "PLAYERS"}, good[1], good[2]}, "QEL_ZR_P.DAT is not as it was signed"},
      {"a member added", [&] { auto e = good; e.push_back({"QEL_ZR_N.DAT", "reset"}); return e; }(),
       "QEL_ZR_N.DAT is not signed"},
      {"a member taken out", {good[1], good[2]}, "QEL_ZR_P.DAT is missing"},
      {"another BBS's key", signed_by(plain, 2, three_), "not BBS 2's"},
      {"a maker without a key", signed_by(plain, 1, two_), "BBS 1, which has no usable LinkKey"},
      {"another league", signed_by(plain, 2, two_, "002"), "signed for league 002"},
  };
  for (const Case& c : cases) {
    SignatureResult bad = check(c.entries);
    EXPECT_EQ(bad.check, SignatureCheck::Invalid) << c.what;
    EXPECT_NE(bad.why.find(c.why), std::string::npos) << c.what << ": " << bad.why;
  }
  // A key listed but unusable (the LinkKey line is damaged) signs nothing.
  run_site().keys = {{2, false, two_.pub}};
  // The listed key is still the right one and the same package was Valid above, so only the false
  // flag can change the result.
  EXPECT_EQ(check(good).check, SignatureCheck::Invalid);
}

}  // namespace
}  // namespace league_test
