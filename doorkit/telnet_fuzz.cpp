// Fuzz entry for the telnet filter and the UTF-8 decoder: any bytes from a
// peer, fed in two pieces split at the first byte's value.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address -I. doorkit/telnet_fuzz.cpp
//        doorkit/telnet.cpp doorkit/cp437.cpp
#include <cstdint>
#include <string>

#include "doorkit/cp437.h"
#include "doorkit/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t split = data[0] % size;
  kit::TelnetFilter filter;
  std::string out, reply;
  filter.feed(data, split, out, reply);
  filter.feed(data + split, size - split, out, reply);
  kit::Utf8Decoder decoder;
  std::string cp437;
  for (char c : out) decoder.feed(static_cast<unsigned char>(c), cp437);
  return 0;
}
