// Fuzz entry for the signature member of a league package and its check:
// the input holds the member, the public key listed for BBS 2 (32 bytes)
// and the contents of QEL_ZR_P.DAT and QEL_ZR_R.DAT (split at "\n--\n"
// lines).  The member is parsed and checked against the key and the
// contents as the inbound job checks a package; a member that parses must
// give back its own signed text, and a check says Valid only for BBS 2's
// true signature over it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/game.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "gamesdk/crypto.h"
#include "gamesdk/league_keys.h"
#include "league/package_signature.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::work_dir();
  fuzz::Pieces in = fuzz::split_input(data, size);
  std::strcpy(run_site().config.league, "001");
  PublicKey key{};
  std::memcpy(key.data(), in.part[1].data(), std::min(key.size(), in.part[1].size()));
  run_site().keys = {{2, ed25519_key_usable(key), key}};

  PackageSignature signature;
  std::string why;
  if (!parse_package_signature(in.part[0], &signature, &why)) {
    if (why.empty()) std::abort();
    fuzz::discard_output();
    return 0;
  }
  if (signature.maker <= 0 || signature.members.size() > PACKAGE_SIGNED_MEMBERS) std::abort();
  if (signature.signed_text.size() >= in.part[0].size() ||
      in.part[0].compare(0, signature.signed_text.size(), signature.signed_text) != 0)
    std::abort();
  bool sorted = true;
  for (size_t i = 1; i < signature.members.size(); ++i)
    if (upper(signature.members[i - 1].name) >= upper(signature.members[i].name)) sorted = false;
  if (sorted && package_signature_text(signature.league, signature.maker, signature.members) != signature.signed_text)
    std::abort();

  std::map<std::string, std::string> contents = {{"QEL_ZR_P.DAT", in.part[2]}, {"QEL_ZR_R.DAT", in.part[3]}};
  SignatureResult result = check_signature_against(run_site(), signature, contents);
  if (result.check == SignatureCheck::Valid &&
      (result.maker != 2 || !ed25519_verify(key, signature.signed_text, signature.signature)))
    std::abort();
  if (result.check == SignatureCheck::Invalid && result.why.empty()) std::abort();
  fuzz::discard_output();
  return 0;
}
