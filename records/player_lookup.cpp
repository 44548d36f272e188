// Finding a player by a part of the handle, with the caller choosing among
// the players it fits.
#include "records/player_lookup.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/text.h"
#include "screens/prompts.h"

// An empty search is tested before the handle, so it matches even a null handle. The handle length
// is capped at the field width in case it has no terminator.
bool handle_contains(const char* handle, const char* search) {
  if (!search || !*search) return true;
  if (!handle) return false;
  size_t hl = strnlen(handle, sizeof(PlayerRecord::handle));
  size_t sl = std::strlen(search);
  // Adding on the left avoids hl - sl, which would wrap to a huge value when the search is longer
  // than the handle. For "Zarlo" and "arl" the starts are 0 to 2, with the match at 1.
  for (size_t start = 0; start + sl <= hl; ++start) {
    size_t i = 0;
    while (i < sl && std::toupper(static_cast<unsigned char>(handle[start + i])) ==
                         std::toupper(static_cast<unsigned char>(search[i])))
      ++i;
    if (i == sl) return true;
  }
  return false;
}

int choose_player_by_handle(const char* typed, PlayerEntry* chosen) {
  if (!typed) typed = "";
  load_player_directory(ORDER_BY_WEALTH);
  char question[256];
  for (const PlayerEntry& entry : player_directory) {
    if (!handle_contains(entry.handle, typed)) continue;
    std::snprintf(question, sizeof question,
                  "`cyan`Do you mean `bright cyan`%s `cyan`on `bright cyan`%s`cyan` "
                  "(`bright cyan`Y`cyan`/`bright cyan`n`cyan`) ?",
                  printable_text(entry.handle, sizeof entry.handle).c_str(),
                  printable_text(bbs_name(entry.home_bbs), 40).c_str());
    // Only N moves on to the next player; Enter accepts like Y. chosen is written on acceptance
    // alone, so it is unchanged when -1 is returned.
    if (prompt_key(question, "", "YN\r\n", 0) == 'N') continue;
    *chosen = entry;
    return 0;
  }
  std::snprintf(question, sizeof question,
                "`Bright cyan`%s`cyan` is an Invalid Name!  List the players for valid names.",
                printable_text(typed, 40).c_str());
  prompt_key(question, "Press any key to continue", "ANY", 0);
  return -1;
}
