// The memory link of the unit tests, seen from the terminal layer: a fresh
// screen model and key decoder for every test.
#include "frame/doorkit/door_kit.h"
#include "frame/doorkit/input.h"
#include "frame/doorkit/kit_internal.h"
#include "frame/doorkit/output.h"
#include "frame/doorkit/windows.h"

namespace kit {
void terminal_reset() {
  output_reset();
  input_reset();
}
}  // namespace kit

void od_test_begin(bool ansi, bool avatar, bool rip) {
  kit::discard_all_windows();
  kit::memory_link_begin();
  od_control.user_ansi = ansi;
  od_control.user_avatar = avatar;
  od_control.user_rip = rip;
  od_control.link = OdLink::Memory;
  od_control.colour_delimiter = '`';
  kit::terminal_reset();
}

void od_test_feed_keys(const std::string& keys) { kit::memory_link_feed(keys); }

std::string od_test_take_output() { return kit::memory_link_take(); }

void od_test_end() {
  kit::discard_all_windows();
  kit::memory_link_end();
  kit::terminal_reset();
}
