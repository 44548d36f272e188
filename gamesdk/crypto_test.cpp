/*
 * Checks signing, verification, SHA-256 and the hex helpers against fixed bytes, and checks which
 * inputs are refused. Expected values are kept as hex text: hex_bytes turns them into keys and
 * signatures, and hex_text turns results back for comparison, so a fault in either helper also
 * shows up in the signature tests. The tests share nothing but the constant vector table, whose
 * second entry doubles as the known good signature for the refusal tests.
 */
#include "gamesdk/crypto.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On malformed text
// hex_bytes leaves its output alone, so the key stays all zero and the test goes on, marked as
// failed.
PublicKey public_from_hex(const char* hex) {
  PublicKey key{};
  EXPECT_TRUE(hex_bytes(hex, key.data(), key.size())) << hex;
  return key;
}

// The first two test vectors of RFC 8032, section 7.1: the same bytes as
// any other Ed25519 implementation, in both builds.
struct Vector {
  const char* secret;
  const char* public_key;
  std::string message;
  const char* signature;
};
const Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
     "24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "\x72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
     "eeb00d291612bb0c00"},
};

TEST(Crypto, SignsAndChecksTheRfcVectors) {
  for (const Vector& v : kVectors) {
    SecretKey secret;
    ASSERT_TRUE(hex_bytes(v.secret, secret.bytes, sizeof secret.bytes));
    PublicKey pub = public_from_hex(v.public_key);
    Signature sig{};
    ASSERT_TRUE(ed25519_sign(secret, pub, v.message, &sig));
    // Ed25519 signing is deterministic, so the exact bytes can be compared, not just whether the
    // signature verifies.
    EXPECT_EQ(hex_text(sig.data(), sig.size()), v.signature);
    EXPECT_TRUE(ed25519_verify(pub, v.message, sig));
  }
}

TEST(Crypto, AnyChangeBreaksTheSignature) {
  const Vector& v = kVectors[1];
  PublicKey pub = public_from_hex(v.public_key);
  Signature sig{};
  ASSERT_TRUE(hex_bytes(v.signature, sig.data(), sig.size()));
  // The unchanged signature must pass first; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(ed25519_verify(pub, v.message, sig));
  EXPECT_FALSE(ed25519_verify(pub, "\x73", sig)) << "another message";
  // The length 2 is given because a string built from the literal alone would end at the zero byte
  // and equal the signed message.
  EXPECT_FALSE(ed25519_verify(pub, std::string("\x72\x00", 2), sig)) << "a longer message";
  // These are the first and last bits of the two 32-byte halves, R and S. Bit 255, for example, is
  // byte 31 with mask 0x80.
  for (size_t bit : {0u, 255u, 256u, 511u}) {
    Signature bent = sig;
    bent[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(ed25519_verify(pub, v.message, bent)) << "signature bit " << bit;
  }
  PublicKey other = public_from_hex(kVectors[0].public_key);
  EXPECT_FALSE(ed25519_verify(other, v.message, sig)) << "another key";
  PublicKey zero{};
  EXPECT_FALSE(ed25519_verify(zero, v.message, sig)) << "no key at all";
}

TEST(Crypto, KeysThatWouldEndTheProgramAreRefused) {
  // Points with a short y coordinate end the program inside libgcrypt 1.10
  // on one or the other word size; they are refused before it sees them.
  const Vector& v = kVectors[1];
  Signature sig{};
  ASSERT_TRUE(hex_bytes(v.signature, sig.data(), sig.size()));
  // Keys are little-endian, so the end of the text holds the high bytes of y. In these, bytes 28
  // to 31 are zero apart from the sign bit.
  const char* const unusable[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "0000000000000000000000000000000000000000000000000000000000000080",  // the sign bit alone
      "f829f8a41b13b5ca4ee898000000000000000000000000000000000000000000",
      "d085fa54d835e8d466826498d90000000000000000000000ffffffff00000000",  // y just below 2^224
  };
  for (const char* hex : unusable) {
    PublicKey key = public_from_hex(hex);
    EXPECT_FALSE(ed25519_key_usable(key)) << hex;
    EXPECT_FALSE(ed25519_verify(key, v.message, sig)) << hex;
  }
  // The smallest that passes: y at 2^224, which libgcrypt refuses as a key
  // by itself.
  PublicKey edge = public_from_hex("0000000000000000000000000000000000000000000000000000000001000000");
  // The 01 is byte 28, and 28 * 8 = 224, so y is exactly 2^224.
  EXPECT_TRUE(ed25519_key_usable(edge));
  EXPECT_FALSE(ed25519_verify(edge, v.message, sig));
}

TEST(Crypto, NewKeysSignAndDiffer) {
  SecretKey a, b;
  PublicKey pa{}, pb{};
  ASSERT_TRUE(ed25519_make_key(&a, &pa));
  ASSERT_TRUE(ed25519_make_key(&b, &pb));
  EXPECT_NE(pa, pb);
  EXPECT_NE(std::memcmp(a.bytes, b.bytes, sizeof a.bytes), 0);
  std::string message(5000, 'x');
  Signature sig{};
  ASSERT_TRUE(ed25519_sign(a, pa, message, &sig));
  EXPECT_TRUE(ed25519_verify(pa, message, sig));
  EXPECT_FALSE(ed25519_verify(pb, message, sig));
}

TEST(Crypto, Sha256OfKnownTexts) {
  Sha256 abc = sha256("abc");
  EXPECT_EQ(hex_text(abc.data(), abc.size()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 empty = sha256("");
  EXPECT_EQ(hex_text(empty.data(), empty.size()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, HexTakesExactlyTheDigitsOfItsSize) {
  uint8_t out[2] = {7, 7};
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"00ff", true}, {"ABcd", true}, {"0ff", false}, {"00fff", false}, {"00fg", false},
               {" 0ff", false}, {"", false}, {"0x0f", false}};
  for (const Case& c : cases) {
    // The buffer is not reset between cases, so a refusal is compared with what the last accepted
    // text left: after "ABcd" that is ab cd. For "00fg" this catches a first byte written before
    // the bad digit was found.
    uint8_t before[2] = {out[0], out[1]};
    EXPECT_EQ(hex_bytes(c.text, out, 2), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(std::memcmp(before, out, 2), 0) << c.text;
    }
  }
  ASSERT_TRUE(hex_bytes("ABcd", out, 2));
  EXPECT_EQ(hex_text(out, 2), "abcd");
}

}  // namespace
