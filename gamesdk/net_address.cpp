// Placeholder until addresses are built.
#include "gamesdk/net_address.h"
int net_address_parse(NetAddress* a, const char*) { *a = NetAddress{}; return 0; }
bool net_address_same(const char*, const char*) { return false; }
