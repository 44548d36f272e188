// Fuzz entry for the configuration line splitter: any bytes as lines.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address -I. doorkit/config_reader_fuzz.cpp
//        doorkit/config_reader.cpp platform/posix.cpp
#include <cstdint>
#include <string_view>

#include "doorkit/config_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  kit::ConfigLine line;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    kit::parse_config_line(text.substr(start, nl - start), &line);
    start = nl + 1;
  }
  return 0;
}
