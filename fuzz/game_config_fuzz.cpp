// Fuzz entry for QEL_ZR.CFG: any bytes as the file, read by the kit's reader
// and handed line by line to the game's key handler; every text setting must
// stay inside its field and every number inside its range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "doorkit/config_reader.h"
#include "core/game.h"
#include "core/game_config.h"
#include "fuzz_support.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace {

template <size_t N>
void check_text(const char (&field)[N]) {
  if (strnlen(field, N) >= N) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::put_file("QEL_ZR.CFG", data, size);
  run_site().config = GameConfig{};
  kit::read_config_file(fuzz::work_dir() + "QEL_ZR.CFG", [](const kit::ConfigLine& line) {
    if (line.keyword.size() > kit::CONFIG_KEYWORD_MAX || line.value.size() > kit::CONFIG_LINE_MAX)
      std::abort();
    game_config_key(run_site().config, line.keyword.c_str(), line.value.c_str());
  });
  const GameConfig& c = run_site().config;
  check_text(c.league);
  check_text(c.this_bbs_address);
  check_text(c.netmail_dir);
  check_text(c.inbound_dir);
  for (int16_t flag : {c.crash, c.hold, c.erase_on_send})
    if (flag != 0 && flag != 1) std::abort();
  return 0;
}
