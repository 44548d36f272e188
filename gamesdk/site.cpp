/*
 * Finds nodes and keys by scanning the Site's lists in file order, the first match winning; the
 * pointers returned point into those lists and last only while they are unchanged.
 */
#include "gamesdk/site.h"

#include "gamesdk/net_address.h"

const LeagueNode* Site::node_by_address(const char* address) const {
  for (const LeagueNode& node : netmail.nodes)
    if (net_address_same(node.address, address)) return &node;
  return nullptr;
}

const LeagueNode* Site::node_by_number(int number) const {
  for (const LeagueNode& node : netmail.nodes)
    if (node.number == number) return &node;
  return nullptr;
}

const PublicKey* Site::key_of(int number) const {
  // The first listing for the BBS that is not a next key decides: when it is unusable the answer
  // is nullptr, even if a usable one follows.
  for (const ListedKey& listed : keys)
    if (listed.number == number && !listed.next) return listed.usable ? &listed.key : nullptr;
  return nullptr;
}
