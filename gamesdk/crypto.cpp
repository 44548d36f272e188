// The libgcrypt calls.  Keys and signatures travel as S-expressions of raw
// octet strings ("%b"), in the EdDSA form of RFC 8032 that libgcrypt takes
// with the "eddsa" flag: a public key is the 32-byte point, a secret key the
// 32-byte seed, a signature R followed by S.
#include "gamesdk/crypto.h"

#include <gcrypt.h>

#include <cstring>
#include <mutex>

namespace {

// The oldest libgcrypt whose EdDSA takes messages of any length.
constexpr const char* kNeededVersion = "1.8.0";

bool g_ready = false;
std::string g_not_ready_why;

void start_library() {
  if (!gcry_check_version(kNeededVersion)) {
    g_not_ready_why = std::string("libgcrypt ") + kNeededVersion + " or later is needed, this is " +
                      gcry_check_version(nullptr);
    return;
  }
  // A batch job holds the secret key for the moment of one signature, and
  // this program wipes its own copy after it.  libgcrypt's locked pool of
  // secure memory is not used: locking memory needs a privilege that a
  // door's user rarely has, and the key file on disk is the copy that lasts.
  if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  }
  g_ready = true;
}

// The octet string of the first token `name` inside `sexp`, exactly `size`
// bytes into `out`.
bool token_bytes(gcry_sexp_t sexp, const char* name, uint8_t* out, size_t size) {
  gcry_sexp_t token = gcry_sexp_find_token(sexp, name, 0);
  if (!token) return false;
  size_t length = 0;
  const char* data = gcry_sexp_nth_data(token, 1, &length);
  bool ok = false;
  if (data && length == size) {
    std::memcpy(out, data, size);
    ok = true;
  } else if (data && length == size + 1 && static_cast<uint8_t>(data[0]) == 0x40) {
    // A point may come with the 0x40 prefix that marks the compact form.
    std::memcpy(out, data + 1, size);
    ok = true;
  }
  gcry_sexp_release(token);
  return ok;
}

gcry_sexp_t data_sexp(const std::string& message) {
  gcry_sexp_t data = nullptr;
  if (gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) != 0)
    return nullptr;
  return data;
}

}  // namespace

bool ed25519_key_usable(const PublicKey& public_key) {
  // libgcrypt 1.10 aborts the whole program inside gcry_pk_verify when the
  // point's y coordinate is shorter than its full count of machine words
  // (y below 2^192 on 64-bit systems, below 2^224 on 32-bit ones), so such
  // a key never reaches it.  A key pair made by ed25519_make_key has such a
  // point with a chance of 2^-31 and is then made again; a key listed by
  // someone else is refused.
  return (public_key[28] | public_key[29] | public_key[30] | (public_key[31] & 0x7f)) != 0;
}

SecretKey::~SecretKey() { wipe_bytes(bytes, sizeof bytes); }

bool crypto_ready(std::string* why) {
  static std::once_flag once;
  std::call_once(once, start_library);
  if (!g_ready && why) *why = g_not_ready_why;
  return g_ready;
}

namespace {

bool make_key_once(SecretKey* secret, PublicKey* public_key) {
  gcry_sexp_t parameters = nullptr;
  if (gcry_sexp_build(&parameters, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))") != 0) return false;
  gcry_sexp_t pair = nullptr;
  gcry_error_t error = gcry_pk_genkey(&pair, parameters);
  gcry_sexp_release(parameters);
  if (error != 0 || !pair) return false;
  bool ok = false;
  if (gcry_sexp_t private_part = gcry_sexp_find_token(pair, "private-key", 0)) {
    ok = token_bytes(private_part, "d", secret->bytes, ED25519_KEY_SIZE) &&
         token_bytes(private_part, "q", public_key->data(), ED25519_KEY_SIZE);
    gcry_sexp_release(private_part);
  }
  gcry_sexp_release(pair);
  // A key that does not sign and check is no key.
  if (ok && !ed25519_key_usable(*public_key)) ok = false;
  if (ok) {
    Signature probe;
    ok = ed25519_sign(*secret, *public_key, "probe", &probe) && ed25519_verify(*public_key, "probe", probe);
  }
  if (!ok) wipe_bytes(secret->bytes, sizeof secret->bytes);
  return ok;
}

}  // namespace

bool ed25519_make_key(SecretKey* secret, PublicKey* public_key) {
  if (!crypto_ready()) return false;
  for (int attempt = 0; attempt < 4; ++attempt)
    if (make_key_once(secret, public_key)) return true;
  return false;
}

bool ed25519_sign(const SecretKey& secret, const PublicKey& public_key, const std::string& message,
                  Signature* signature) {
  if (!crypto_ready() || !ed25519_key_usable(public_key)) return false;
  gcry_sexp_t key = nullptr;
  if (gcry_sexp_build(&key, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (q %b) (d %b)))",
                      static_cast<int>(ED25519_KEY_SIZE), public_key.data(), static_cast<int>(ED25519_KEY_SIZE),
                      secret.bytes) != 0)
    return false;
  gcry_sexp_t data = data_sexp(message);
  gcry_sexp_t result = nullptr;
  bool ok = data && gcry_pk_sign(&result, data, key) == 0 && result;
  if (ok) {
    ok = token_bytes(result, "r", signature->data(), ED25519_SIGNATURE_SIZE / 2) &&
         token_bytes(result, "s", signature->data() + ED25519_SIGNATURE_SIZE / 2, ED25519_SIGNATURE_SIZE / 2);
  }
  gcry_sexp_release(result);
  gcry_sexp_release(data);
  gcry_sexp_release(key);
  return ok;
}

bool ed25519_verify(const PublicKey& public_key, const std::string& message, const Signature& signature) {
  if (!crypto_ready() || !ed25519_key_usable(public_key)) return false;
  gcry_sexp_t key = nullptr, sig = nullptr;
  if (gcry_sexp_build(&key, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(ED25519_KEY_SIZE), public_key.data()) != 0)
    return false;
  if (gcry_sexp_build(&sig, nullptr, "(sig-val (eddsa (r %b) (s %b)))", static_cast<int>(ED25519_SIGNATURE_SIZE / 2),
                      signature.data(), static_cast<int>(ED25519_SIGNATURE_SIZE / 2),
                      signature.data() + ED25519_SIGNATURE_SIZE / 2) != 0) {
    gcry_sexp_release(key);
    return false;
  }
  gcry_sexp_t data = data_sexp(message);
  bool ok = data && gcry_pk_verify(sig, data, key) == 0;
  gcry_sexp_release(data);
  gcry_sexp_release(sig);
  gcry_sexp_release(key);
  return ok;
}

Sha256 sha256(const std::string& bytes) {
  Sha256 digest{};
  if (crypto_ready()) gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string hex_text(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool hex_bytes(const std::string& text, uint8_t* out, size_t size) {
  if (text.size() != 2 * size) return false;
  for (char c : text)
    if (hex_value(c) < 0) return false;
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<uint8_t>(hex_value(text[2 * i]) << 4 | hex_value(text[2 * i + 1]));
  return true;
}

void wipe_bytes(void* bytes, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}
