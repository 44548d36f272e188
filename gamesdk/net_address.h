// FidoNet addresses: zone:net/node.point, held as text and turned into numbers
// only when a netmail message is addressed.
#pragma once

#include <cstdint>

struct NetAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

inline bool operator==(const NetAddress& a, const NetAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// Fills `address` from `text` by successive attempts "%u:%u/%u.%u",
// "%u:%u/%u" and "%u/%u"; returns the number of fields the last attempt
// converted.  Never fails: a malformed text gives what the attempts left.
int net_address_parse(NetAddress* address, const char* text);

// True when both texts name the same address (zone, net, node and point).
bool net_address_same(const char* a, const char* b);
