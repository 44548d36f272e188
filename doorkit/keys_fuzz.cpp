// Fuzz entry for the key decoder: any bytes; every key it gives must be a
// byte value or one of the kit's key codes, and a byte is given back at most
// once in a row (so the input layer can never loop on it).
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I. doorkit/keys_fuzz.cpp doorkit/keys.cpp
#include <cstdint>
#include <cstdlib>

#include "doorkit/door_kit.h"
#include "doorkit/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::KeyDecoder decoder;
  int again = 0;
  for (size_t i = 0; i < size;) {
    int key = -1;
    kit::KeyParse r = decoder.feed(data[i], &key);
    if (r == kit::KeyParse::Key || r == kit::KeyParse::KeyAgain) {
      if (key < 1 || (key > 255 && (key < OD_KEY_UP || key > OD_KEY_F10))) std::abort();
    }
    if (r == kit::KeyParse::KeyAgain || r == kit::KeyParse::DropAgain) {
      if (++again > 1) std::abort();
    } else {
      again = 0;
      ++i;
    }
  }
  return 0;
}
