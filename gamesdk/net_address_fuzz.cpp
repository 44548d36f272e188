// Fuzz entry for address texts: any bytes as an address, compared with itself.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address -I. gamesdk/net_address_fuzz.cpp
//        gamesdk/net_address.cpp
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gamesdk/net_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  NetAddress a;
  int converted = net_address_parse(&a, text.c_str());
  if (converted < 0 || converted > 4) std::abort();
  if (converted >= 2 && !net_address_same(text.c_str(), text.c_str())) std::abort();
  return 0;
}
