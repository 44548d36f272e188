// Whole calls with a board game, as the caller sees them: an ANSI, an AVATAR
// and a plain caller join, play one game to its end and leave.  Every screen
// the door leaves standing while it waits for a key (the harness reads that
// the door is blocked on its link, so no screen is guessed from a pause) is
// held against the screen the same call showed when the kit still sent
// every byte as it was drawn (tests/e2e/screens/*.screens, recorded from that
// build): the kit now sends only what changed, and the caller must not see
// the difference.  The caller's screen is libvterm's, not the kit's model;
// every cell is compared as the caller sees it (as_seen), the cursor exactly.
//
// The door's random numbers come from a fixed seed (CallerOptions::seed) and
// the keys are the recorded ones.  To record the screens again (after a
// change that is meant to show), play as ScriptedPlayer does
// (board/scripted_player_test_support.h) with
//   ZR_RECORD_SCREENS=<directory> ctest -R CallerScreens
// and copy the .screens files into tests/e2e/screens/ (the .txt files beside
// them show every screen as text).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/scripted_player_test_support.h"
#include "tests/e2e/door_steps.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kMostSteps = 3000;

// One screen: each cell's CP437 character and PC attribute, and the cursor.
struct Screen {
  unsigned char ch[kRows][kColumns] = {};
  unsigned char attr[kRows][kColumns] = {};
  int row = 1, column = 1;
};

// A cell as the caller sees it: a blank shows only its background (and the
// blink bit, which a terminal with bright backgrounds shows), and so does a
// character in its background's own colour without blink; the door may
// send such cells either way.
void as_seen(unsigned char* ch, unsigned char* attr) {
  const bool blank = *ch == ' ' || *ch == 0 || *ch == 0xFF;
  const bool blink = (*attr & 0x80) != 0;
  if (blank) {
    *ch = ' ';
    *attr &= 0xF0;
  } else if (!blink && (*attr & 0x0F) == ((*attr >> 4) & 0x07)) {
    *ch = ' ';
    *attr &= 0x70;
  }
}

Screen screen_of(const CallerScreen& s) {
  Screen out;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      ScreenCell cell = s.cell(r + 1, c + 1);
      out.ch[r][c] = cell.cp437();
      out.attr[r][c] = static_cast<unsigned char>(cell.attr());
      as_seen(&out.ch[r][c], &out.attr[r][c]);
    }
  out.row = s.cursor().row;
  out.column = s.cursor().column;
  return out;
}

std::string row_text(const Screen& s, int r) {
  std::string text;
  for (int c = 0; c < kColumns; ++c) text += utf8_of(cp437_to_unicode(s.ch[r][c] ? s.ch[r][c] : ' '));
  return text;
}

// A row's 80 characters and attributes in one number (FNV-1a): the
// recorded screens keep only these, since a whole call's screens as text
// and colours would take a megabyte.
uint32_t row_hash(const Screen& s, int r) {
  uint32_t h = 2166136261u;
  for (int c = 0; c < kColumns; ++c)
    for (unsigned char b : {s.ch[r][c], s.attr[r][c]}) h = (h ^ b) * 16777619u;
  return h;
}

std::string escape_keys(const std::string& keys) {
  std::string out;
  for (unsigned char k : keys) {
    if (k == '\r') out += "\\r";
    else if (k == '\n') out += "\\n";
    else if (k == '\\') out += "\\\\";
    else if (k <= 32 || k >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", k);
      out += hex;
    } else out += static_cast<char>(k);
  }
  return out;
}

std::string unescape_keys(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char k = text[++i];
    if (k == 'r') out += '\r';
    else if (k == 'n') out += '\n';
    else if (k == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += k;
  }
  return out;
}

// A recorded call: the screen at every wait (each row's hash and the
// cursor) and the keys that answered it.
struct Step {
  uint32_t rows[kRows] = {};
  int row = 1, column = 1;
  std::string keys;
};

Step step_of(const Screen& s, const std::string& keys) {
  Step step;
  for (int r = 0; r < kRows; ++r) step.rows[r] = row_hash(s, r);
  step.row = s.row;
  step.column = s.column;
  step.keys = keys;
  return step;
}

// One line a step: "wait <n> cursor <row> <column>", then "<row>:<hash>"
// for the rows that changed since the step before; then "keys <keys>".
std::string write_steps(const std::string& title, const std::vector<Step>& steps) {
  std::string out = "# " + title + "\n";
  Screen blank;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) blank.ch[r][c] = ' ', blank.attr[r][c] = 0;
  Step before = step_of(blank, "");
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    out += "wait " + std::to_string(i + 1) + " cursor " + std::to_string(s.row) + " " + std::to_string(s.column);
    for (int r = 0; r < kRows; ++r) {
      if (s.rows[r] == before.rows[r]) continue;
      char part[24];
      std::snprintf(part, sizeof part, " %d:%08x", r + 1, s.rows[r]);
      out += part;
    }
    out += "\nkeys " + escape_keys(s.keys) + "\n";
    before = s;
  }
  return out;
}

bool read_steps(const std::string& path, std::vector<Step>* steps, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  Screen blank;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) blank.ch[r][c] = ' ', blank.attr[r][c] = 0;
  Step current = step_of(blank, "");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "wait") {
      std::string step, cursor, row;
      words >> step >> cursor >> current.row >> current.column;
      while (words >> row) {
        size_t colon = row.find(':');
        int r = colon == std::string::npos ? 0 : std::atoi(row.substr(0, colon).c_str());
        if (r < 1 || r > kRows) {
          *error = path + ":" + std::to_string(number) + ": no row " + row;
          return false;
        }
        current.rows[r - 1] = static_cast<uint32_t>(std::stoul(row.substr(colon + 1), nullptr, 16));
      }
    } else if (kind == "keys") {
      current.keys = unescape_keys(line.size() > 5 ? line.substr(5) : "");
      steps->push_back(current);
    } else {
      *error = path + ":" + std::to_string(number) + ": unknown line";
      return false;
    }
  }
  return true;
}

// The rows that differ, with what they show now, and the cursor.
std::string differences(const Step& want, const Screen& got) {
  std::string out;
  for (int r = 0; r < kRows; ++r)
    if (want.rows[r] != row_hash(got, r)) out += "row " + std::to_string(r + 1) + " differs, now |" + row_text(got, r) + "|\n";
  if (want.row != got.row || want.column != got.column)
    out += "cursor was at " + std::to_string(want.row) + "," + std::to_string(want.column) + ", now at " +
           std::to_string(got.row) + "," + std::to_string(got.column) + "\n";
  return out;
}

bool same_screen(const Step& want, const Screen& got) {
  for (int r = 0; r < kRows; ++r)
    if (want.rows[r] != row_hash(got, r)) return false;
  return want.row == got.row && want.column == got.column;
}

// ---- the calls -------------------------------------------------------------

struct Call {
  const char* name;  // the file tests/e2e/screens/<name>.screens
  bool ansi;
  bool avatar;
  unsigned seed;
};

std::string screens_path(const Call& call) {
  return std::string(ZR_SOURCE_DIR) + "/tests/e2e/screens/" + call.name + ".screens";
}

CallerOptions options_of(const Call& call) {
  CallerOptions o;
  o.ansi = call.ansi;
  o.avatar = call.avatar;
  o.seed = call.seed;
  o.user_name = "Screen Player";
  return o;
}

void record(const Call& call, const std::string& into) {
  GameDir dir;
  dir.stamp_today();
  ScriptedCaller caller(dir, options_of(call));
  ScriptedPlayer player("Screens");
  std::vector<Step> steps;
  std::string text;  // every screen as text, for a look
  while (caller.wait_for_key_wait(8000)) {
    ASSERT_LT(steps.size(), static_cast<size_t>(kMostSteps)) << caller.screen_dump();
    std::vector<std::string> rows;
    for (int r = 1; r <= kRows; ++r) rows.push_back(caller.screen_row(r));
    std::string keys = player.answer(rows);
    Screen now = screen_of(caller.screen());
    steps.push_back(step_of(now, keys));
    text += "---- screen " + std::to_string(steps.size()) + ", cursor " + std::to_string(now.row) + "," +
            std::to_string(now.column) + ", then keys " + escape_keys(keys) + "\n";
    for (int r = 0; r < kRows; ++r) text += row_text(now, r) + "\n";
    caller.send(keys);
  }
  ASSERT_TRUE(caller.wait_exit(8000).has_value()) << caller.screen_dump();
  std::ofstream(into + "/" + call.name + ".screens", std::ios::binary)
      << write_steps(std::string(call.name) + ": " + std::to_string(steps.size()) + " screens, seed " +
                         std::to_string(call.seed), steps);
  std::ofstream(into + "/" + call.name + ".txt", std::ios::binary) << text;
}

void replay(const Call& call) {
  if (!ScriptedCaller::sees_door_waits())
    GTEST_SKIP() << "this machine does not show the system call a process waits in (/proc/<pid>/syscall on "
                    "x86-64 Linux), so the screens the caller waits on cannot be told exactly";
  if (const char* into = std::getenv("ZR_RECORD_SCREENS")) {
    record(call, into);
    return;
  }
  std::vector<Step> steps;
  std::string error;
  ASSERT_TRUE(read_steps(screens_path(call), &steps, &error)) << error;
  ASSERT_GT(steps.size(), 100u) << "a whole call waits on many screens";
  GameDir dir;
  dir.stamp_today();
  ScriptedCaller caller(dir, options_of(call));
  for (size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(caller.wait_for_key_wait(8000))
        << "the door no longer waits at screen " << i + 1 << " of " << steps.size() << "\n" << caller.screen_dump();
    Screen now = screen_of(caller.screen());
    ASSERT_TRUE(same_screen(steps[i], now))
        << "screen " << i + 1 << " of " << steps.size() << " differs:\n" << differences(steps[i], now)
        << caller.screen_dump();
    caller.send(steps[i].keys);
  }
  std::optional<int> code = caller.wait_exit(8000);
  ASSERT_TRUE(code.has_value()) << "the door waits after the last screen\n" << caller.screen_dump();
  EXPECT_EQ(0, *code);
}

TEST(CallerScreens, AWholeAnsiGameLooksAsBefore) { replay({"ansi_game", true, false, 7}); }
TEST(CallerScreens, AWholeAvatarGameLooksAsBefore) { replay({"avatar_game", false, true, 7}); }
TEST(CallerScreens, AWholePlainGameLooksAsBefore) { replay({"plain_game", false, false, 7}); }

}  // namespace
}  // namespace harness
