// Finding players by a part of the handle.
#include "gamesdk/site.h"
#include "records/player_lookup.h"

#include <cctype>
#include <cstring>

#include "core/text.h"

bool handle_contains(const char* handle, const char* search) {
  if (!search || !*search) return true;
  if (!handle) return false;
  // Counts at most the field's 21 bytes, so a handle that fills it without a NUL is not read past
  // its end.
  size_t hl = strnlen(handle, sizeof(PlayerRecord::handle));
  size_t sl = std::strlen(search);
  // Adding on the left avoids hl - sl, which would wrap when the search is longer. "ce" in "Alice"
  // tries starts 0 to 3 and fits at 3.
  for (size_t start = 0; start + sl <= hl; ++start) {
    size_t i = 0;
    // toupper is undefined for negative values other than EOF, hence the casts.
    while (i < sl && std::toupper(static_cast<unsigned char>(handle[start + i])) ==
                         std::toupper(static_cast<unsigned char>(search[i])))
      ++i;
    if (i == sl) return true;
  }
  return false;
}

std::vector<PlayerEntry> players_fitting(const char* typed) {
  load_player_directory(ORDER_BY_WEALTH);
  std::vector<PlayerEntry> fitting;
  for (const PlayerEntry& entry : player_directory)
    if (handle_contains(entry.handle, typed)) fitting.push_back(entry);
  return fitting;
}

std::vector<HandleChoice> handle_choices(const Site& site, const std::vector<PlayerEntry>& players) {
  std::vector<HandleChoice> choices;
  for (const PlayerEntry& entry : players)
    choices.push_back({printable_text(entry.handle, sizeof entry.handle), printable_text(bbs_name(site, entry.home_bbs), 40)});
  return choices;
}
