// What the stress runs share: a caller script that follows the door's
// questions on the caller's screen at each of the door's waits for a key,
// the sessions' steps (join, a few moves of a game, a message), and the
// judging of the game directory afterwards from the stored bytes.
#pragma once

#include <strings.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/harness/harness.h"

namespace harness::stress {

constexpr const char* kMenu = "Which:";

// The texts a session waits for.
enum Mark {
  JOIN, HANDLE, INSTR_JOIN, MENU, INSTRUCTIONS, CONTINUE, TAKE_OUT, NEED_ONE_OR_SIX, MOVE_WHICH, LEAVE,
  CENTRE, CORNER, CAPTURED, SENT_BACK, REFUSED, EXACT, ANOTHER_GAME, COME_BACK, NO_MORE, LIST_PLAYERS, ENTER_NAME, DO_YOU_MEAN,
  LINE_EDITOR, SAVE_MESSAGE, FROM, REPLY, ELSEWHERE, PRESS_ANY, SENT, MARK_COUNT
};
inline const char* const kMarks[MARK_COUNT] = {
    "Would you like to join", "Please enter the handle", "read the instructions", "Which:",
    "Do you need instructions", "continue your saved game", "take a piece out of the start",
    "You need a 1 or 6", "Move which piece", ")o back to the game", "move your piece to the center",
    "Move to which corner", "EXCELLENT!", "BUMMER!", "You can not ", "You must have an exact number",
    "play another game", "Come back when you want to continue.",
    "can not play again today", "view the list of players", "Enter the name", "Do you mean",
    "Use Ctrl-Z, Ctrl-K, or Escape to save message", "Save Message", "From: ", "Do you want to reply",
    "You are already playing on another node.", "Press any key", "Message sent.",
};

// Drives one caller; every step gives false (with `error` set) when the door
// does not say what it should in time.
class Script {
 public:
  explicit Script(ScriptedCaller& caller) : c_(caller) {}

  // At the door's next wait for a key, the one of `marks` that stands last
  // on the caller's screen (its rows read as one text, since a plain
  // terminal wraps long lines); -1 when none stands there or the door does
  // not wait in time.  The screen is read, not the bytes: a window that
  // replaces one at the same place sends only the cells that changed.
  // Where the door's waits cannot be seen exactly (a pause in its output
  // stands in for them), the script goes on waiting until one of the marks
  // stands there.
  int next(std::initializer_list<int> marks, int timeout_ms = 15000) {
    const int64_t deadline = plat::monotonic_ms() + timeout_ms;
    for (;;) {
      int64_t left = deadline - plat::monotonic_ms();
      if (left <= 0 || !c_.wait_for_key_wait(static_cast<int>(left))) return -1;
      std::string screen = screen_text();
      size_t best = std::string::npos;
      int found = -1;
      for (int m : marks) {
        size_t at = screen.rfind(kMarks[m]);
        if (at != std::string::npos && (best == std::string::npos || at > best)) {
          best = at;
          found = m;
        }
      }
      if (found >= 0 || ScriptedCaller::sees_door_waits()) return found;
      c_.pump(20);
    }
  }
  // The caller's screen, its rows of 80 one after the other.
  std::string screen_text() const {
    std::string screen;
    for (int r = 1; r <= c_.screen().rows(); ++r) {
      std::string row = c_.screen_row(r);
      screen += row + std::string(row.size() < 80 ? 80 - row.size() : 0, ' ');
    }
    return screen;
  }
  bool expect(int mark, int timeout_ms = 15000) {
    if (next({mark}, timeout_ms) == mark) return true;
    return fail(std::string("no \"") + kMarks[mark] + "\"");
  }
  bool fail(const std::string& what) {
    if (error.empty()) error = what + "\n" + c_.screen_dump();
    return false;
  }

  // To the main menu, reading (and not answering) the messages that the
  // door shows on the way: at login and whenever the menu comes back.
  bool to_menu() {
    bool reading = false;
    for (int guard = 0; guard < 200; ++guard) {
      int m = reading ? next({MENU, FROM, REPLY, PRESS_ANY}) : next({MENU, FROM});
      switch (m) {
        case MENU: return true;
        case FROM: reading = true; ++messages_read; break;
        case PRESS_ANY: c_.send(" "); break;
        case REPLY:
          // The question's window gives back the screen behind it, with its
          // "Press any key" once more: not a question any longer.
          c_.send("N");
          reading = false;
          break;
        default: return fail("no main menu");
      }
    }
    return fail("messages without end");
  }

  // From the start of the call to the main menu, joining when asked.
  bool reach_menu(const std::string& handle) {
    int m = next({JOIN, MENU, FROM, ELSEWHERE});
    if (m == ELSEWHERE) return fail("turned away as playing elsewhere");
    if (m == JOIN) {
      c_.send("Y");
      if (!expect(HANDLE)) return false;
      c_.send_line(handle);
      if (!expect(INSTR_JOIN)) return false;
      c_.send("N");
      return to_menu();
    }
    if (m == FROM) return to_menu();  // it finds the message again
    return m == MENU || fail("no main menu");
  }

  // Plays `moves` answers of a game from the menu, then leaves it with S(ave)
  // or F(orfeit) and comes back to the menu.  *continued: the door offered a
  // saved game.
  // With `leave` 0 it stops at the question after the moves and returns true
  // (the caller then drops the line there); *in_game tells that the game had begun.
  bool play(int moves, char leave, bool* continued = nullptr, bool* in_game = nullptr) {
    c_.send("P");
    if (!expect(INSTRUCTIONS)) return false;
    c_.send("N");
    int answered = 0;
    for (int guard = 0; guard < 5000; ++guard) {
      int q = next({CONTINUE, TAKE_OUT, NEED_ONE_OR_SIX, MOVE_WHICH, LEAVE, CENTRE, CORNER, CAPTURED,
                    SENT_BACK, REFUSED, EXACT, ANOTHER_GAME, COME_BACK, NO_MORE});
      bool quit = answered >= moves;
      if (q == TAKE_OUT || q == NEED_ONE_OR_SIX || q == MOVE_WHICH) {
        if (in_game) *in_game = true;
        if (quit && leave == 0) return true;
      }
      switch (q) {
        case CONTINUE:
          if (continued) *continued = true;
          c_.send("Y");
          break;
        case TAKE_OUT: c_.send("Y"); ++answered; break;
        case NEED_ONE_OR_SIX: c_.send(quit ? "Q" : " "); ++answered; break;
        case MOVE_WHICH: c_.send(quit ? "Q" : "1"); ++answered; break;
        case LEAVE: c_.send(std::string(1, leave)); break;
        case CENTRE: c_.send("Y"); break;
        case CORNER: c_.send("A"); break;
        case CAPTURED:
        case SENT_BACK:
        case REFUSED:
        case EXACT: c_.send(" "); break;
        case ANOTHER_GAME: c_.send("N"); return to_menu();
        case COME_BACK: c_.send(" "); return to_menu();
        case NO_MORE: c_.send(" "); return to_menu();
        default: return fail("lost in the game");
      }
    }
    return fail("a game without end");
  }

  // Sends `text` to `handle` from the menu (the line editor on a plain
  // terminal, the full-screen editor on ANSI).
  bool send_message(const std::string& handle, const std::string& text, bool ansi, bool stay_in_editor = false) {
    c_.send("S");
    if (!expect(LIST_PLAYERS)) return false;
    c_.send("N");
    if (!expect(ENTER_NAME)) return false;
    c_.send(handle + "\r");
    for (;;) {
      if (!expect(DO_YOU_MEAN)) return false;
      // The handle follows the question at once.
      std::string screen = screen_text();
      size_t asked = screen.rfind(kMarks[DO_YOU_MEAN]);
      if (screen.compare(asked + std::strlen(kMarks[DO_YOU_MEAN]) + 1, handle.size() + 1, handle + " ") == 0) break;
      c_.send("N");
    }
    c_.send("Y");
    if (stay_in_editor) {
      if (!(ansi ? c_.wait_for_text("To: " + handle, 15000) : expect(LINE_EDITOR))) return fail("no editor");
      c_.send(text);
      c_.pump(20);
      return true;
    }
    if (!ansi) {
      if (!expect(LINE_EDITOR)) return false;
      c_.send(text + "\x1a");
    } else {
      if (!c_.wait_for_text("To: " + handle, 15000)) return fail("no editor");
      c_.send(text);
      c_.pump(50);
      c_.send("\x1a");
      if (!expect(SAVE_MESSAGE)) return false;
      c_.send("S");
    }
    if (!expect(SENT)) return false;
    c_.send(" ");
    return to_menu();
  }

  // From the menu to the end of the call (Q, and a key for the goodbye).
  bool quit() {
    c_.send("Q");
    c_.pump(100);
    c_.send(" ");
    std::optional<int> code = c_.wait_exit(15000);
    if (!code) return fail("did not end");
    if (*code != 0) return fail("exit code " + std::to_string(*code));
    return true;
  }

  std::string error;
  int messages_read = 0;

 private:
  ScriptedCaller& c_;
};

// What is wrong with the player file ("" when nothing): a length that is not
// whole records, an account that is not its slot, a name or handle twice, a
// colour or piece out of range, or stray bytes.
inline std::string player_file_faults(const std::string& bytes) {
  std::string faults;
  if (bytes.size() % PLAYER_RECORD_SIZE != 0) faults += "length " + std::to_string(bytes.size()) + "; ";
  std::set<std::string> names, handles;
  std::vector<PlayerRecord> players = player_dat::records_of(bytes);
  for (size_t i = 0; i < players.size(); ++i) {
    const PlayerRecord& r = players[i];
    std::string at = "slot " + std::to_string(i) + " (" + r.handle + "): ";
    if (r.account != static_cast<int16_t>(i)) faults += at + "account " + std::to_string(r.account) + "; ";
    std::string name = r.real_name;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!names.insert(name).second) faults += at + "name twice; ";
    if (!handles.insert(r.handle).second) faults += at + "handle twice; ";
    if (r.colour > 3) faults += at + "colour; ";
    if (r.game_saved > 1) faults += at + "saved flag; ";
    if (r.games_today < 0 || r.games_today > 50) faults += at + "games today; ";
    for (auto& colour : r.board)
      for (uint8_t p : colour)
        if (p != PIECE_IN_START && p > 60) faults += at + "piece " + std::to_string(p) + "; ";
    for (uint8_t b : r.reserved_b)
      if (b != 0) faults += at + "reserved bytes; ";
    if (std::strlen(r.handle) == 0 || std::strlen(r.real_name) == 0) faults += at + "empty name; ";
  }
  return faults;
}

// The records of a mailbox file; *whole is false when it ends inside one.
inline std::vector<MailboxRecord> mailbox_records(const std::string& bytes, bool* whole = nullptr) {
  std::vector<MailboxRecord> out;
  size_t at = 0;
  while (at + MAILBOX_HEADER_SIZE <= bytes.size()) {
    MailboxRecord r;
    int16_t length = 0;
    decode_mailbox_header(reinterpret_cast<const uint8_t*>(bytes.data()) + at, &r, &length);
    if (length < 0 || at + MAILBOX_HEADER_SIZE + length > bytes.size()) break;
    r.text = bytes.substr(at + MAILBOX_HEADER_SIZE, length);
    out.push_back(r);
    at += MAILBOX_HEADER_SIZE + length;
  }
  if (whole) *whole = at == bytes.size();
  return out;
}

inline int16_t stored_day(const GameDir& dir) {
  std::string b = dir.read_file("CURRENT.DAY");
  if (b.size() < 2) return -1;
  return get_le16_signed(b, 0);
}

inline std::vector<std::string> online_files(const GameDir& dir) {
  std::vector<std::string> out;
  for (const std::string& name : dir.list_files())
    if (strncasecmp(name.c_str(), "ONLINE.", 7) == 0) out.push_back(name);
  return out;
}

}  // namespace harness::stress
