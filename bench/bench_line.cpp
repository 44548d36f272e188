// A game over a slow line: what goes over the caller's link, measured with
// the kit's own counts on the memory link, against the floor of what the
// changes between the screens the caller waits on need
// (doorkit/testing/screen_floor.h), and against the floor of every screen
// the caller is shown under each program.  Bytes and writes are deterministic
// (the test command holds them too, board/game_wire_test.cpp); the times
// are this machine's.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "board/board_seams.h"
#include "board/scripted_game_test_support.h"
#include "core/game.h"
#include "doorkit/door_kit.h"
#include "doorkit/output_buffer.h"
#include "doorkit/screen_model.h"
#include "doorkit/testing/memory_link.h"
#include "doorkit/testing/screen_floor.h"
#include "records/listings.h"
#include "records/player_file.h"
#include "screens/prompts.h"
#include "gamesdk/site.h"
#include "frame/run_state.h"

namespace bench {

namespace {

// The bytes one whole board game sent before the kit sent only what
// changed, measured with the real program (one game, a sensible caller).
constexpr double kTodaysGameBytes = 432026;
// Every scripted game below is played with this one seed, so the ANSI, AVATAR and plain figures
// differ by how the link is driven and not by the luck of the dice.
constexpr unsigned kSeed = 7;

// Ten bits go over the line for a byte, its eight and a start and a stop bit: 432,026 bytes at
// 2400 bps take about 1,800 s.
double at_bps(uint64_t bytes, int bps) { return static_cast<double>(bytes) * 10 / bps; }

void report_game(const char* kind, const ScriptedGame& g, bool targets) {
  char figure[320];
  const double sent = static_cast<double>(g.counts.sent), drawn = static_cast<double>(g.counts.drawn);
  snprintf(figure, sizeof figure,
           "%s game, seed %u, %zu waits for a key: %.0f bytes sent, %.0f as drawn (%.2f x less); "
           "%.0f s at 2400 bps, %.1f s at 33600 bps",
           kind, kSeed, g.waits, sent, drawn, drawn / sent, at_bps(g.counts.sent, 2400), at_bps(g.counts.sent, 33600));
  report("game", figure, targets ? "at most a fifth of today's 432,026 bytes" : "reported",
         !targets || sent <= kTodaysGameBytes / 5);
  if (!targets) return;
  snprintf(figure, sizeof figure,
           "%s game: %.0f bytes against the floor of the screens' changes %zu (%zu without the colours): "
           "%.2f x (%.2f x)",
           kind, sent, g.floor, g.colour_free_floor, sent / g.floor, sent / g.colour_free_floor);
  report("game", figure, "at most 1.35 x the floor", sent <= 1.35 * g.floor);
  snprintf(figure, sizeof figure, "%s game: %llu writes for %zu waits for a key: %.2f a wait", kind,
           static_cast<unsigned long long>(g.counts.writes), g.waits,
           static_cast<double>(g.counts.writes) / g.waits);
  report("game", figure, "at most 2 writes a wait (a few a prompt)", g.counts.writes <= 2 * g.waits);
}

// The floor of every screen the caller is shown, one a write: under QEL_ZR
// the animations' pauses each show one, as the waits for a key do.
struct ShownFloor {
  kit::ScreenModel seen, last;
  size_t floor = 0, writes = 0;
  void watch() {
    od_test_watch_writes([this](const std::string& bytes) {
      seen.feed(bytes, false);
      if (seen.in_sequence()) return;  // the rest of the sequence comes in the next write
      floor += kit::screen_change_floor(last, seen);
      last = seen;
      ++writes;
    });
  }
};

void report_shown_floor(const char* program, const ScriptedGame& g, const ShownFloor& shown) {
  char figure[320];
  const double sent = static_cast<double>(g.counts.sent);
  snprintf(figure, sizeof figure,
           "ANSI game under %s: %.0f bytes against the floor of the %zu screens shown, one a write, %zu: %.2f x", program,
           sent, shown.writes, shown.floor, sent / shown.floor);
  report("game", figure, "at most 1.35 x the floor", sent <= 1.35 * shown.floor);
}

}  // namespace

void bench_game_line() {
  GameDirectory dir;
  ScriptedGame ansi;
  double t = best_seconds(3, [&] { ansi = play_scripted_game(true, false, kSeed); });
  report_game("ANSI", ansi, true);
  char figure[200];
  snprintf(figure, sizeof figure, "ANSI game played in this process: %.0f ms, %.2f ms a wait", t * 1e3,
           t * 1e3 / ansi.waits);
  report("game", figure, "reported", ansi.finished);
  ShownFloor windows_shown;
  windows_shown.watch();
  report_shown_floor("QEL_ZR32", play_scripted_game(true, false, kSeed), windows_shown);
  // The DOS build pauses in the animations, and sends what stands at each pause.
  board_seams.pause = [](int) { od_sleep(0); };
  ShownFloor dos_shown;
  dos_shown.watch();
  ScriptedGame paused = play_scripted_game(true, false, kSeed);
  board_seams.pause = nullptr;
  report_game("ANSI, pausing as the DOS build does,", paused, false);
  report_shown_floor("QEL_ZR", paused, dos_shown);
  report_game("AVATAR", play_scripted_game(false, true, kSeed), false);
  report_game("plain", play_scripted_game(false, false, kSeed), false);
  quiet_kit();
}

// Measures the second of two different windows, against a first pass that draws only its two lines
// of text. Each pass begins the link and the counts afresh.
void bench_prompt_line() {
  GameDirectory dir;
  od_test_begin(true);
  od_control.before_exit = nullptr;
  kit::output_counts_reset();
  const char* first[2] = {"Do you want to take a piece out of the start (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)?", ""};
  const char* second[2] = {"Move which piece (`bright cyan`1`cyan`-`bright cyan`4`cyan`), `bright cyan`s`cyan`)kip this "
                           "turn,`bright cyan`r`cyan`)edraw the screen",
                           "or `bright cyan`q`cyan`)uit)?"};
  // The text alone, drawn where the window shows it.
  od_set_attrib(3);
  od_set_cursor(21, 7);
  od_printf("%s", second[0]);
  od_set_attrib(3);
  od_set_cursor(22, 7);
  od_printf("%s", second[1]);
  // Taken as drawn, not as sent, so the yardstick does not depend on what the kit saves when it
  // sends.
  const uint64_t text = kit::output_counts().drawn;
  od_test_begin(true);
  od_control.before_exit = nullptr;
  kit::output_counts_reset();
  kit::ScreenModel screen, before;
  std::string out;
  int wait = 0;
  uint64_t drawn_at_first = 0, sent_at_first = 0;
  // Runs at each wait for a key. Taking the output empties the link, so `out` holds just what was
  // sent since the wait before, and feeding it to the model keeps a copy of the caller's screen.
  od_test_answer_waits([&] {
    out = od_test_take_output();
    screen.feed(out.data(), out.size(), false);
    // The first window is standing now: its screen and counts are what the second window is
    // measured from.
    if (++wait == 1) {
      before = screen;
      drawn_at_first = kit::output_counts().drawn;
      sent_at_first = kit::output_counts().sent;
    }
    return std::string("Y");
  });
  prompt_key(first[0], first[1], "YN\n\r", 1);
  prompt_key(second[0], second[1], "YN\n\r", 1);
  // `out` was last filled at the second wait, so this covers all that was sent from the first
  // answer on, whatever took the first window away included.
  const uint64_t second_bytes = out.size();
  const uint64_t second_drawn = kit::output_counts().drawn - drawn_at_first;
  const size_t changed = kit::changed_cells(before, screen);
  char figure[360];
  snprintf(figure, sizeof figure,
           "a prompt window after another at the same place: %llu bytes (as drawn %llu; the first window "
           "%llu), its text alone %llu bytes: %.2f x; %zu cells changed",
           static_cast<unsigned long long>(second_bytes), static_cast<unsigned long long>(second_drawn),
           static_cast<unsigned long long>(sent_at_first), static_cast<unsigned long long>(text),
           static_cast<double>(second_bytes) / text, changed);
  report("prompt", figure, "at most 1.2 x its text", second_bytes <= 1.2 * text);
  // The same question once more: nothing changed, nothing is sent.
  prompt_key(second[0], second[1], "YN\n\r", 1);
  // The third wait has replaced `out`, so its size is now that of the repeated window alone.
  snprintf(figure, sizeof figure, "the same prompt window again: %zu bytes", out.size());
  report("prompt", figure, "reported", true);
  quiet_kit();
}

void bench_listing_line(bool quick) {
  for (int players : quick ? std::vector<int>{10000} : std::vector<int>{10000, 32768}) {
    GameDirectory dir;
    write_player_file(dir.path + "PLAYER.DAT", players, 20, 1);
    od_test_begin(true);
    od_control.before_exit = nullptr;
    int pages = 0;
    uint64_t sent = 0, drawn = 0, writes = 0;
    double t = best_seconds(3, [&] {
      od_test_begin(true);
      od_control.before_exit = nullptr;
      kit::output_counts_reset();
      pages = 0;
      od_test_answer_waits([&] {
        od_test_take_output();
        ++pages;
        return std::string(" ");
      });
      list_players(run_site(), od_terminal(), LIST_ALL);
      od_test_take_output();
      kit::OutputCounts c = kit::output_counts();
      sent = c.sent;
      drawn = c.drawn;
      writes = c.writes;
    });
    char figure[300];
    snprintf(figure, sizeof figure,
             "whole listing of %d players, %d pages: %.1f ms, %llu bytes sent (%llu as drawn, %.0f s at 2400 bps), "
             "%llu writes",
             players, pages, t * 1e3, static_cast<unsigned long long>(sent), static_cast<unsigned long long>(drawn),
             at_bps(sent, 2400), static_cast<unsigned long long>(writes));
    report("listing", figure, "at most 2 writes a page, no more bytes than drawn",
           writes <= 2 * static_cast<uint64_t>(pages) + 1 && sent <= drawn);
  }
  free_player_directory();
  quiet_kit();
}

}  // namespace bench
