/*
 * Returns the layer's globals to their start values, freeing both loaded lists.
 */
#include "records/state.h"

#include "records/bbs_ranking.h"
#include "core/report.h"
#include "records/player_file.h"

void records_state_reset() {
  current_day = 0;
  free_player_directory();
  free_bbs_list();
  on_player_file_unopenable(nullptr);
  speak_through(Report{});
}
