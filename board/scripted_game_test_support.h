// One whole board game by the sensible caller of
// scripted_player_test_support.h, for the tests of the bytes a game costs
// and the benchmarks.  play_scripted_game runs one whole visit to the game
// in this process, on the kit's memory link, with the random numbers from a
// seed: the same game every time.  It counts what went over the link and, at every wait
// for a key, the floor of the bytes the screen's changes needed
// (doorkit/testing/screen_floor.h), from the bytes sent as an ANSI
// terminal reads them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/play_games.h"
#include "board/scripted_player_test_support.h"
#include "doorkit/door_kit.h"
#include "doorkit/output_buffer.h"
#include "doorkit/screen_model.h"
#include "doorkit/testing/memory_link.h"
#include "doorkit/testing/screen_floor.h"
#include "records/player_record.h"

constexpr size_t kMostWaits = 5000;  // a game that never ends is a fault

struct ScriptedGame {
  kit::OutputCounts counts;
  size_t waits = 0;    // waits for a key
  size_t floor = 0;    // the sum of the floors between the screens waited on
  size_t colour_free_floor = 0;  // the same without the attributes
  size_t received = 0; // bytes the link got (the counts' own check)
  bool finished = false;  // the game came to its end
};

// The rows of a screen model as text.
inline std::vector<std::string> screen_rows(const kit::ScreenModel& screen) {
  std::vector<std::string> rows;
  for (int r = 0; r < kit::MODEL_ROWS; ++r) {
    std::string text;
    for (int c = 0; c < kit::MODEL_COLUMNS; ++c) text += static_cast<char>(screen.cell(r, c).ch);
    rows.push_back(text);
  }
  return rows;
}

// One visit to the game, from its title to the answer to "another game",
// on a fresh memory link.  The game directory and the configuration must be
// in place.
inline ScriptedGame play_scripted_game(bool ansi, bool avatar, unsigned seed) {
  od_test_begin(ansi, avatar);
  od_control.before_exit = nullptr;
  kit::output_counts_reset();
  std::srand(seed);
  PlayerRecord player;
  std::strcpy(player.handle, "Wire");
  ScriptedGame game;
  ScriptedPlayer caller("Wire");
  kit::ScreenModel screen, waited;
  auto take = [&] {
    std::string out = od_test_take_output();
    screen.feed(out.data(), out.size(), avatar);
    game.received += out.size();
    return out;
  };
  od_test_answer_waits([&]() -> std::string {
    take();
    game.floor += kit::screen_change_floor(waited, screen);
    game.colour_free_floor += kit::cell_move_floor(waited, screen);
    waited = screen;
    if (caller.played() || ++game.waits > kMostWaits) return "";
    return caller.answer(screen_rows(screen));
  });
  try {
    play_games(player, BoardSettings{});
  } catch (const OdExitCalled&) {
  }
  take();
  game.finished = caller.played();
  game.counts = kit::output_counts();
  od_test_end();
  return game;
}
