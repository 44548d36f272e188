// Fuzz entry for the changes-only renderer: the first half of the bytes
// makes the screen the caller's terminal shows, the rest is drawn over it
// for the screen wanted.  The rendering must reach that screen (every cell
// looking the same, the cursor and the attribute), unless the screen holds a
// cell no terminal can be sent or ends in a sequence or with a wrap pending.
// Build: clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I. doorkit/screen_diff_fuzz.cpp
//        doorkit/screen_diff.cpp doorkit/screen_model.cpp doorkit/output.cpp ... (fuzz/CMakeLists.txt)
#include <cstdint>
#include <cstdlib>

#include "doorkit/screen_diff.h"
#include "doorkit/screen_model.h"

namespace {

bool paintable_everywhere(const kit::ScreenModel& s, bool avatar) {
  for (int r = 0; r < kit::MODEL_ROWS; ++r)
    for (int c = 0; c < kit::MODEL_COLUMNS; ++c)
      if (kit::paintable_char(s.cell(r, c).ch, avatar) != s.cell(r, c).ch) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  const bool avatar = data[0] & 1, known = data[0] & 2, new_page = data[0] & 4;
  const size_t half = 1 + (size - 1) / 2;
  kit::ScreenModel shown;
  shown.feed(bytes + 1, half - 1, avatar);
  if (shown.in_sequence()) shown.feed("\x18", 1, avatar);  // CAN: a terminal drops what it was reading
  kit::ScreenModel wanted = shown;
  wanted.feed(bytes + half, size - half, avatar);
  kit::ScreenDiff diff = kit::screen_diff(shown, known, wanted, avatar, new_page);
  const bool reachable = !shown.in_sequence() && !wanted.in_sequence() && !wanted.wrap_pending() && paintable_everywhere(wanted, avatar);
  if (!diff.exact) {
    if (reachable) std::abort();
    return 0;
  }
  kit::ScreenModel terminal = shown;
  terminal.feed(diff.bytes.data(), diff.bytes.size(), avatar);
  for (int r = 0; r < kit::MODEL_ROWS; ++r)
    for (int c = 0; c < kit::MODEL_COLUMNS; ++c)
      if (!kit::looks_same(terminal.cell(r, c), wanted.cell(r, c))) std::abort();
  if (terminal.row() != wanted.row() || terminal.column() != wanted.column() || terminal.attrib() != wanted.attrib())
    std::abort();
  return 0;
}
