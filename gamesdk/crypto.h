// Ed25519 signatures and SHA-256 hashes for the league's packages.  Every
// primitive comes from libgcrypt; this file only shapes its S-expressions
// and keeps the sizes fixed, so both builds sign and check the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t ED25519_KEY_SIZE = 32;        // a public key, and a secret key's seed
constexpr size_t ED25519_SIGNATURE_SIZE = 64;  // R and S
constexpr size_t SHA256_SIZE = 32;

using PublicKey = std::array<uint8_t, ED25519_KEY_SIZE>;
using Signature = std::array<uint8_t, ED25519_SIGNATURE_SIZE>;
using Sha256 = std::array<uint8_t, SHA256_SIZE>;

// A secret key (the 32-byte seed of RFC 8032).  It cannot be copied, and
// its bytes are wiped when it goes, so no stray copy stays in memory.
struct SecretKey {
  SecretKey() = default;
  ~SecretKey();
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  uint8_t bytes[ED25519_KEY_SIZE] = {};
};

// Starts libgcrypt once; false (with the reason in *why) when the library
// is older than this program needs.  Every function below calls it.
bool crypto_ready(std::string* why = nullptr);

// False for the points that libgcrypt cannot take as a public key without
// ending the program (see crypto.cpp); every key made here passes.
bool ed25519_key_usable(const PublicKey& public_key);
// A new key pair from libgcrypt's strong random source.
bool ed25519_make_key(SecretKey* secret, PublicKey* public_key);
// Signs `message` (any length) with the key pair.
bool ed25519_sign(const SecretKey& secret, const PublicKey& public_key, const std::string& message,
                  Signature* signature);
// True only when `signature` is `public_key`'s signature of `message` (and
// false for a key that is not usable).
bool ed25519_verify(const PublicKey& public_key, const std::string& message, const Signature& signature);

Sha256 sha256(const std::string& bytes);

// Lower-case hexadecimal of `size` bytes.
std::string hex_text(const uint8_t* bytes, size_t size);
// Exactly 2 * `size` hexadecimal digits (either case) into `out`; false for
// anything else, and `out` is then left as it was.
bool hex_bytes(const std::string& text, uint8_t* out, size_t size);

// Overwrites `size` bytes in a way the compiler keeps.
void wipe_bytes(void* bytes, size_t size);
