// A scripted caller and a controlled die for the board game's tests: every
// question is recorded with the board as it stood when it was asked, answers
// come from a script (or from a policy once the script is used up), random
// numbers from a script and then from a seeded generator, and pauses are
// only counted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board_display.h"
#include "board/board_seams.h"
#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "frame/program_state.h"
#include "records/player_record.h"

struct AskedQuestion {
  std::string line1;
  std::string line2;
  std::string keys;
  int low = 0;
  uint8_t board[4][4] = {};
  uint32_t wealth = 0;
};

struct TestCaller {
  std::vector<AskedQuestion> asked;
  std::deque<char> answers;
  // Answers once the script is empty; null means the test failed to foresee
  // a question.
  std::function<char(const AskedQuestion&)> policy;
  std::deque<int> randoms;
  std::mt19937 generator{12345};
  std::vector<int> pauses;
  int rolls = 0;  // calls for a die value (top 5)
  // Called before every question and every random number: the moments at
  // which a dropped line would leave the record as it stands.
  std::function<void()> on_step;
  size_t max_questions = 200000;
  // The record under play, whose board and points each question keeps.
  const PlayerRecord* record = nullptr;
};

inline TestCaller* test_caller = nullptr;

inline char test_caller_ask(const char* line1, const char* line2, const char* keys, int low) {
  TestCaller& t = *test_caller;
  if (t.on_step) t.on_step();
  AskedQuestion q;
  q.line1 = line1;
  q.line2 = line2;
  q.keys = keys;
  q.low = low;
  std::memcpy(q.board, t.record->board, sizeof q.board);
  q.wealth = t.record->wealth;
  t.asked.push_back(q);
  if (t.asked.size() > t.max_questions) throw std::runtime_error("too many questions");
  if (!t.answers.empty()) {
    char key = t.answers.front();
    t.answers.pop_front();
    return key;
  }
  if (t.policy) return t.policy(q);
  throw std::runtime_error("unexpected question: " + q.line1);
}

inline int test_caller_random(int16_t top) {
  TestCaller& t = *test_caller;
  if (t.on_step) t.on_step();
  if (top == 5) ++t.rolls;
  if (!t.randoms.empty()) {
    int value = t.randoms.front();
    t.randoms.pop_front();
    return value;
  }
  return std::uniform_int_distribution<int>(0, top)(t.generator);
}

inline void test_caller_pause(int ms) { test_caller->pauses.push_back(ms); }

// Puts the scripted caller in place on a memory link, with an empty board in
// `player`, the record the game is played in.
class BoardTest : public ::testing::Test {
 protected:
  TestCaller caller;
  PlayerRecord player;
  BoardSettings settings;  // the sysop's, as the menu hands them to a visit

  void SetUp() override {
    od_test_begin(false);
    test_caller = &caller;
    board_seams.ask = test_caller_ask;
    board_seams.random = test_caller_random;
    board_seams.pause = test_caller_pause;
    player = PlayerRecord{};
    for (auto& colour : player.board)
      for (auto& position : colour) position = PIECE_IN_START;
    caller.record = &player;
    set_board_positions();
  }

  void TearDown() override {
    reset_program_state();
    test_caller = nullptr;
    od_test_end();
  }

  void place(int colour, int piece, int position) {
    player.board[colour][piece] = static_cast<uint8_t>(position);
  }
  int at(int colour, int piece) const { return player.board[colour][piece]; }

  // A die roll as the game draws it: the value, then the box's place.
  void script_roll(int value) {
    caller.randoms.push_back(value - 1);
    caller.randoms.push_back(0);
    caller.randoms.push_back(0);
  }

  std::vector<std::string> questions() const {
    std::vector<std::string> lines;
    for (const AskedQuestion& q : caller.asked) lines.push_back(q.line1);
    return lines;
  }
};

// The board's rules between any two steps of a game.
inline ::testing::AssertionResult board_is_sound(const uint8_t board[4][4]) {
  for (int c = 0; c < 4; ++c) {
    for (int p = 0; p < 4; ++p) {
      int position = board[c][p];
      if (!valid_position(position))
        return ::testing::AssertionFailure() << "colour " << c << " piece " << p << " on " << position;
      if (position == PIECE_IN_START) continue;
      for (int q = p + 1; q < 4; ++q)
        if (board[c][q] == position)
          return ::testing::AssertionFailure() << "colour " << c << " twice on " << position;
      if (position >= TRACK_SQUARES) continue;
      for (int k = c + 1; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
          if (board[k][j] == position)
            return ::testing::AssertionFailure()
                   << "colours " << c << " and " << k << " both on square " << position;
    }
  }
  return ::testing::AssertionSuccess();
}
