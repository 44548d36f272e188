// Fuzz entry for PLAYER.DAT, CURRENT.DAY and the date stamp: the input holds
// the three files (split at "\n--\n" lines); the player directory is loaded
// in both orders, every record is loaded, and the listings are drawn.  No
// entry may hold a text longer than its field, and a damaged file may end
// the run only through the kit's exit.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "fuzz_support.h"
#include "records/listings.h"
#include "records/player_file.h"
#include "frame/run_state.h"

namespace {

void check_directory() {
  for (const PlayerEntry& e : player_directory) {
    if (strnlen(e.handle, sizeof e.handle) >= sizeof e.handle) std::abort();
    if (strnlen(e.real_name, sizeof e.real_name) >= sizeof e.real_name) std::abort();
  }
}

template <typename Step>
void guarded(Step step) {
  try {
    step();
  } catch (const OdExitCalled&) {
    // A listing waits for a key that never comes; the kit ends it.
  }
  fuzz::discard_output();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Pieces in = fuzz::split_input(data, size);
  fuzz::put_file("PLAYER.DAT", in.part[0]);
  fuzz::put_file("CURRENT.DAY", in.part[1]);
  fuzz::put_file("QEL_ZR_D.DAT", in.part[2]);
  if (in.part[1].empty()) fuzz::remove_file("CURRENT.DAY");

  guarded([] { (void)new_calendar_day(); });
  for (int order : {ORDER_BY_WEALTH, ORDER_BY_BBS}) {
    guarded([order] { load_player_directory(order); });
    check_directory();
  }
  size_t records = in.part[0].size() / PLAYER_RECORD_SIZE;
  for (size_t account = 0; account <= records + 1 && account < 64; ++account) {
    PlayerRecord r;
    guarded([&] { (void)load_player(&r, static_cast<int16_t>(account), TARGET_PLAYER_FILE); });
    if (strnlen(r.handle, sizeof r.handle) >= sizeof r.handle) std::abort();
  }
  guarded([] { list_players(run_site(), od_terminal(), LIST_ALL); });
  guarded([] { list_players(run_site(), od_terminal(), LIST_TOP); });
  guarded([] { list_bbss(run_site(), od_terminal(), 1); });
  free_player_directory();
  return 0;
}
