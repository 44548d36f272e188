// Fuzz entry for INTERBBS.CFG: any bytes as the league node configuration,
// loaded the way every run loads it, then every node looked up by its
// address and its number; the node list's texts must stay inside their
// fields, and a LinkKey or LinkNextKey taken as usable must be one libgcrypt
// can take and listed in one block only.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/game.h"
#include "fuzz_support.h"
#include "gamesdk/crypto.h"
#include "gamesdk/league_config.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/net_address.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

void count_key(int key_index, const char* value, void* caller_value) {
  if (key_index < 0 || key_index > 2 || !value) std::abort();
  ++*static_cast<int*>(caller_value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::put_file("INTERBBS.CFG", data, size);
  std::strcpy(run_site().config.this_bbs_address, "1:2/3");
  std::strcpy(run_site().config.league, "FZ");
  if (load_run_league() != 0) std::abort();
  for (const LeagueNode& node : run_site().netmail.nodes) {
    if (strnlen(node.address, sizeof node.address) >= sizeof node.address) std::abort();
    if (strnlen(node.name, sizeof node.name) >= sizeof node.name) std::abort();
    if (node.linked > 1) std::abort();
    if (!run_site().node_by_number(node.number)) std::abort();
    // Only a whole address (net/node at least) can be looked up.
    NetAddress address;
    if (net_address_parse(&address, node.address) >= 2 && !run_site().node_by_address(node.address))
      std::abort();
  }
  for (const ListedKey& listed : run_site().keys) {
    if (listed.usable && !ed25519_key_usable(listed.key)) std::abort();
    const PublicKey* found = run_site().key_of(listed.number);
    if (found && !ed25519_key_usable(*found)) std::abort();
    // A key listed in two blocks counts for neither.
    if (listed.usable && listed.shared) std::abort();
    for (const PublicKey& key : usable_keys_of(run_site().keys, listed.number))
      if (!ed25519_key_usable(key)) std::abort();
  }
  const char* const keys[] = {"LinkWith", "ThisBBS", "Max_Games"};
  int seen = 0;
  std::string path = fuzz::work_dir() + "INTERBBS.CFG";
  if (config_scan(path.c_str(), 3, keys, count_key, &seen) != 1) std::abort();
  fuzz::discard_output();
  return 0;
}
