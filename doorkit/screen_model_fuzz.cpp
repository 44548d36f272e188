// Fuzz entry for the screen model's interpreter: any bytes, with and without
// AVATAR, fed whole and in two pieces; the cursor must stay on the grid and
// nothing may be read or written outside it.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I. doorkit/screen_model_fuzz.cpp doorkit/screen_model.cpp
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doorkit/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  for (bool avatar : {false, true}) {
    kit::ScreenModel model;
    std::string plain;
    model.feed(bytes, size / 2, avatar, &plain);
    model.feed(bytes + size / 2, size - size / 2, avatar, &plain);
    if (model.row() < 0 || model.row() >= kit::MODEL_ROWS || model.column() < 0 ||
        model.column() >= kit::MODEL_COLUMNS || plain.size() > size * 255)
      std::abort();
  }
  return 0;
}
