// Fuzz entry for the key file QEL_ZR.KEY: any bytes as its text.  A text
// that parses gives a key pair that writes out and parses back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gamesdk/crypto.h"
#include "gamesdk/league_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  SecretKey secret;
  PublicKey public_key{};
  if (!parse_league_key_file(text, &secret, &public_key)) return 0;
  SecretKey again;
  PublicKey public_again{};
  if (!parse_league_key_file(league_key_file_text(secret, public_key), &again, &public_again)) std::abort();
  if (std::memcmp(secret.bytes, again.bytes, sizeof secret.bytes) != 0 || public_key != public_again) std::abort();
  return 0;
}
