// What callers and sysops see on the terminals they use: the local status
// line, Backspace as terminals send it, plain terminals, the configuration
// editor's input box, the die and the time warnings on the board, a wrapped
// message read back, batch jobs into a pipe and a reset that keeps the old
// tournament.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "records/player_dat_test_support.h"
#include "records/player_record.h"
#include "tests/e2e/door_steps.h"
#include "tests/harness/harness.h"

namespace harness {
namespace {

// These are the bytes a terminal sends for the keys, since the door reads its keys from a byte
// stream. F1 and F10 arrive as several bytes that begin with ESC, so the door has to tell them
// from a lone Esc, which the editor test sends as a key of its own.
constexpr const char* kF1 = "\x1bOP";
constexpr const char* kF10 = "\x1b[21~";
// The two erase keys are constants joined to the text with +, not written inside it: a hex escape
// in a literal takes in every hex digit that follows, so "\x08d" would be read as one escape and
// not as Ctrl-H and a "d".
constexpr const char* kDel = "\x7f";   // what most terminals send for Backspace
constexpr const char* kBs = "\x08";

// Gives the stored bytes of one player with no game begun. Calls are joined with + to make a whole
// PLAYER.DAT, and the accounts must then count up from 0 in the order of the records. Both names
// must fit their arrays with the closing zero, because strcpy copies without a limit.
std::string player_bytes(int16_t account, const char* handle, const char* real_name, uint32_t wealth) {
  PlayerRecord record;
  record.account = account;
  std::strcpy(record.handle, handle);
  std::strcpy(record.real_name, real_name);
  record.wealth = wealth;
  for (auto& colour : record.board)
    for (auto& piece : colour) piece = PIECE_IN_START;
  return player_dat::record_bytes(record);
}

// The texts of the records of a mailbox file.
std::vector<std::string> mailbox_texts(const std::string& bytes) {
  // Walks the file record by record: a header of 76 bytes, whose last two bytes hold the text's
  // length with the low byte first, then the text. The mailbox of the reset test has 02 00 at
  // offsets 74 and 75, so its text is the two bytes "Hi" and the next record would begin at 78.
  std::vector<std::string> texts;
  size_t at = 0;
  while (at + 76 <= bytes.size()) {
    // The casts keep a byte of 0x80 or more from being taken as negative, which would spoil the
    // joined length.
    int length = static_cast<uint8_t>(bytes[at + 74]) | (static_cast<uint8_t>(bytes[at + 75]) << 8);
    // A text that would run past the end of the file stops the walk; the texts before it are still
    // returned, so a test that needs a whole file has to check the count.
    if (at + 76 + length > bytes.size()) break;
    texts.push_back(bytes.substr(at + 76, length));
    at += 76 + length;
  }
  return texts;
}

// Cells as the caller sees them: a blank shows only its background (the
// kit may repaint a blank with another foreground), every other cell its
// character and attribute.
bool same_cells(const ScreenSnapshot& a, const ScreenSnapshot& b) {
  // The size of the first snapshot sets the cells compared, so both should come from the same
  // screen size.
  for (int row = 1; row <= a.rows; ++row)
    for (int column = 1; column <= a.columns; ++column) {
      ScreenCell x = a.cell(row, column), y = b.cell(row, column);
      if (x.ch != y.ch) return false;
      // The high four bits of an attribute hold the background, the low four the foreground. A
      // blank with 0x07 therefore equals one with 0x0F, while a letter with those two attributes
      // counts as changed.
      const int mask = x.ch == U' ' ? 0xF0 : 0xFF;
      if ((x.attr() & mask) != (y.attr() & mask)) return false;
    }
  return true;
}

// A caller without ANSI on the door's standard input and output. Tests that compare both kinds of
// terminal start from this and set only `ansi` anew.
CallerOptions plain_caller(const char* name) {
  CallerOptions o;
  o.user_name = name;
  o.ansi = false;
  o.mode = LinkMode::Stdio;
  return o;
}

// ---- the local console ------------------------------------------------------

TEST(LocalConsole, TheStatusLineStandsOnRow25AndF10TurnsItOff) {
  GameDir dir;
  dir.stamp_today();
  CallerOptions o;
  o.mode = LinkMode::Pty;
  // Local play gets no caller's name from a drop file, so the door asks for it; the node number
  // given here comes back in the status line and in the log's name.
  o.args = std::vector<std::string>{"-L", "-N", "2"};
  ScriptedCaller sysop(dir, o);
  ASSERT_TRUE(sysop.wait_for_text("Please enter your name:")) << sysop.screen_dump();
  sysop.send_line(std::string("Sysop Samm") + kDel);  // the console's Backspace
  join_as(sysop, "Sam");
  ASSERT_TRUE(sysop.wait_for_text(kMenuPrompt)) << sysop.screen_dump();
  // Waiting finds the text wherever it stands on the screen; the check after it pins it to the
  // first column of row 25. The name without its second "m" also proves that the Backspace above
  // was obeyed.
  ASSERT_TRUE(sysop.wait_for_text(" Sysop Sam   Node 2   60 min left")) << sysop.screen_dump();
  EXPECT_EQ(sysop.screen_row(25).find(" Sysop Sam   Node 2   60 min left"), 0u) << sysop.screen_dump();
  EXPECT_NE(sysop.screen_row(25).find("F1 User information   F10 Status line off"), std::string::npos);
  EXPECT_EQ(sysop.cell(25, 2).bg, 7) << "black on grey";

  // A listing scrolls above it.
  sysop.send("L");
  // The listing is the risk here: output that scrolled the whole screen would carry the status
  // line upwards with it.
  ASSERT_TRUE(sysop.wait_for_text("Press any key to continue")) << sysop.screen_dump();
  EXPECT_EQ(sysop.screen_row(25).find(" Sysop Sam"), 0u) << sysop.screen_dump();
  sysop.send(" ");
  ASSERT_TRUE(sysop.wait_for_text(kMenuPrompt)) << sysop.screen_dump();

  // F1 switches between two views of the line and F10 hides or shows it. The steps below check
  // that the two are independent: F10 pressed twice brings back the user information, not the
  // first view, and only another F1 returns to that one.
  sysop.send(kF1);
  ASSERT_TRUE(sysop.wait_for_text("Time limit 60 min, 0 used")) << sysop.screen_dump();
  // The alias: a local call has none from a BBS, so the handle played.
  EXPECT_EQ(sysop.screen_row(25).find(" Sysop Sam (Sam)   ANSI   Time limit"), 0u) << sysop.screen_dump();
  sysop.send(kF10);
  // There is no text to wait for when something is to vanish, so the test gives the door a fixed
  // time before it looks.
  sysop.pump(300);
  EXPECT_EQ(sysop.screen_row(25), "") << sysop.screen_dump();
  EXPECT_TRUE(sysop.screen().contains("Which:")) << "the screen is the menu's still";
  sysop.send(kF10);
  ASSERT_TRUE(sysop.wait_for_text("Time limit 60 min, 0 used")) << sysop.screen_dump();
  sysop.send(kF1);
  ASSERT_TRUE(sysop.wait_for_text(" Sysop Sam   Node 2   60 min left")) << sysop.screen_dump();
  quit_door(sysop);
  // The log has the handle first and the caller's name in brackets. The 0 minutes of the next
  // check hold because the call is short.
  EXPECT_NE(dir.log(2).find("Sam (Sysop Sam) entered on node 2, 60 minutes left"), std::string::npos)
      << dir.log(2);
  EXPECT_NE(dir.log(2).find("Sam left node 2 after 0 minutes"), std::string::npos) << dir.log(2);
}

// The full-screen editor in local play: its keys stand on row 24 under the
// box and the status line on row 25, on a console of 25 rows or more, while
// the sysop types (the console scrolls rows 1 to 24 only).  A console of 24
// rows has no row 25: the game keeps all of its rows, and there is no line.
TEST(LocalConsole, TheEditorsKeysStandOnRow24AndTheStatusLineOnRow25) {
  struct Size {
    int rows, columns;
  };
  // The sizes are an exact fit, a console larger than the door's 80 by 25 in both directions, and
  // one that lacks the status line's row. Each has a game directory of its own, so Sam joins anew
  // every time.
  for (Size size : {Size{25, 80}, Size{50, 132}, Size{24, 80}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    GameDir dir;
    dir.stamp_today();
    dir.write_file("PLAYER.DAT", player_bytes(0, "Bob", "Bob Baker", 50));
    CallerOptions o;
    o.mode = LinkMode::Pty;
    o.args = std::vector<std::string>{"-L", "-N", "2"};
    o.screen_rows = size.rows;
    o.screen_columns = size.columns;
    ScriptedCaller sysop(dir, o);
    ASSERT_TRUE(sysop.wait_for_text("Please enter your name:")) << sysop.screen_dump();
    sysop.send_line("Sysop Sam");
    join_as(sysop, "Sam");
    STEP(sysop, kMenuPrompt, "S");
    STEP(sysop, "view the list of players", "N");
    ASSERT_TRUE(sysop.wait_for_text("Enter the name")) << sysop.screen_dump();
    sysop.send_line("Bob");
    STEP(sysop, "Do you mean Bob", "Y");
    ASSERT_TRUE(sysop.wait_for_text("To: Bob")) << sysop.screen_dump();
    const std::string keys = "Press Ctrl-Z or Esc for the menu: Save, Abort, Color Help, Display Help";
    // Run twice, before and after typing, since scrolling inside the box could push either row
    // away. Row 24 is compared whole, so any leftover character beside the keys fails too.
    auto rows_right = [&](const char* when) {
      sysop.pump(ScriptedCaller::kQuietMs * 2);  // a console: no exact wait for the door's read
      EXPECT_EQ(sysop.screen_row(24), "    " + keys) << when << "\n" << sysop.screen_dump();
      // With 24 rows the status line must stand nowhere at all, and the checks of rows 25 and 26
      // are left out because that console does not have them.
      if (size.rows < 25) {
        EXPECT_FALSE(sysop.screen().contains("min left")) << when << "\n" << sysop.screen_dump();
        return;
      }
      EXPECT_EQ(sysop.screen_row(25).find(" Sysop Sam   Node 2   60 min left"), 0u) << when << "\n"
                                                                                   << sysop.screen_dump();
      EXPECT_EQ(sysop.cell(25, 2).bg, 7) << when;
      EXPECT_EQ(sysop.screen_row(26), "") << when << ": nothing below the door's screen";
    };
    rows_right("the editor's first screen");
    // Sixteen lines are more than the box shows at once, so it has to scroll. The wait for the
    // last line makes sure that the door has worked through all of them before the rows are
    // judged.
    for (int line = 1; line <= 16; ++line) sysop.send("Line " + std::to_string(line) + " of the message\r");
    ASSERT_TRUE(sysop.wait_for_text("Line 16 of the message")) << sysop.screen_dump();
    rows_right("after the text scrolled in the box");
    sysop.send("\x1b");
    STEP(sysop, "Save Message", "S");
    STEP(sysop, "Message sent.", " ");
    ASSERT_TRUE(sysop.wait_for_text(kMenuPrompt)) << sysop.screen_dump();
    // Leaving the editor redraws the menu, and the status line must come through that as well.
    if (size.rows >= 25) EXPECT_EQ(sysop.screen_row(25).find(" Sysop Sam   Node 2"), 0u) << sysop.screen_dump();
    quit_door(sysop);
  }
}

// ---- Backspace ------------------------------------------------------------------

TEST(Backspace, DelAndCtrlHTakeBackOneCharacterInTheEditorsAndThePrompts) {
  GameDir dir;
  dir.stamp_today();
  dir.write_file("PLAYER.DAT", player_bytes(0, "Bob", "Bob Baker", 50));
  // The plain caller comes first and the ANSI caller second, in the same game directory. Both
  // write to Bob, and the order of the two texts checked at the end depends on this.
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "full-screen editor" : "line editor");
    CallerOptions o = plain_caller(ansi ? "Carol Cook" : "Alice Able");
    o.ansi = ansi;
    ScriptedCaller caller(dir, o);
    ASSERT_TRUE(caller.wait_for_text("Would you like to join")) << caller.screen_dump();
    caller.send("Y");
    ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.screen_dump();
    // Each erase key is tried on one handle: "Carx", Delete, "ol" gives Carol, and "Alx", Ctrl-H,
    // "ice" gives Alice.
    caller.send_line(ansi ? std::string("Carx") + kDel + "ol" : std::string("Alx") + kBs + "ice");
    STEP(caller, "read the instructions", "N");
    STEP(caller, kMenuPrompt, "S");
    STEP(caller, "view the list of players", "N");
    ASSERT_TRUE(caller.wait_for_text("Enter the name")) << caller.screen_dump();
    // Both keys in one prompt: "bz" loses its z, "ox" makes it "box", and Ctrl-H leaves "bo". The
    // door must offer Bob for this beginning of his name in small letters.
    caller.send(std::string("bz") + kDel + "ox" + kBs + "\r");
    STEP(caller, "Do you mean Bob", "Y");
    if (ansi) {
      ASSERT_TRUE(caller.wait_for_text("To: Bob")) << caller.screen_dump();
      // "Helx" becomes "Hel", then "Hello Worlx", then "Hello Worl", and the last letter makes
      // "Hello World". The line editor gets the same keys below, so the two stored texts can be
      // compared.
      caller.send(std::string("Helx") + kDel + "lo Worlx" + kBs + "d");
      caller.pump(200);
      caller.send("\x1a");
      STEP(caller, "Save Message", "S");
    } else {
      ASSERT_TRUE(caller.wait_for_text("to abort (15 line Max)")) << caller.screen_dump();
      // Delete (ESC [ 3 ~) still erases the row.
      caller.send(std::string("gone\x1b[3~Helx") + kDel + "lo Worlx" + kBs + "d\x1a");
    }
    STEP(caller, "Message sent.", " ");
    quit_door(caller);
  }
  // Bob has account 0, so his mail is in 0.MSG. The text of the line editor is stored without a
  // line end and that of the full-screen editor with CR LF, which is why the two expected texts
  // differ.
  std::vector<std::string> texts = mailbox_texts(dir.read_file("0.MSG"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Hello World");
  EXPECT_EQ(texts[1], "Hello World\r\n");
  // The handles are checked as stored, so an erase key kept as a character in a name would show
  // here. The expected list is alphabetical, although Bob was in the file first.
  std::vector<std::string> handles = player_dat::live_handles(dir.player_dat());
  EXPECT_EQ(handles, (std::vector<std::string>{"Alice", "Bob", "Carol"}));
}

TEST(Backspace, TheConfigurationEditorsInputTakesBothToo) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Pty;
  o.args = std::vector<std::string>{"CONFIG"};
  ScriptedCaller sysop(dir, o);
  STEP(sysop, "option of your choice:", "B");
  ASSERT_TRUE(sysop.wait_for_text("Enter the BBS Name:")) << sysop.screen_dump();
  // Delete takes the x and Ctrl-H the exclamation mark: "My BBx" becomes "My BB", then "My BBS!",
  // then "My BBS".
  sysop.send_line(std::string("My BBx") + kDel + "S!" + kBs);
  STEP(sysop, "[B] BBS Name:                     My BBS", "Q");
  STEP(sysop, "Save any changes", "Y");
  EXPECT_EQ(0, sysop.wait_exit());
  // The line ends on both sides are part of the search, so the setting must be exactly this name,
  // with no stray character after it.
  EXPECT_NE(dir.read_file("QEL_ZR.CFG").find("\nSystemName My BBS\n"), std::string::npos);
}

// ---- the configuration editor's box ---------------------------------------------

TEST(ConfigEditorBox, ItsInsideIsBlankOverTheMenu) {
  GameDir dir;
  CallerOptions o;
  o.mode = LinkMode::Pty;
  o.args = std::vector<std::string>{"CONFIG"};
  ScriptedCaller sysop(dir, o);
  ASSERT_TRUE(sysop.wait_for_text("option of your choice:")) << sysop.screen_dump();
  // Without text of the menu in this row, the blank rows asked for below would prove nothing about
  // the box covering it.
  ASSERT_NE(sysop.screen_row(14), "") << "the menu fills the rows under the box";
  sysop.send("B");
  ASSERT_TRUE(sysop.wait_for_text("Enter the BBS Name:")) << sysop.screen_dump();
  // Columns 6 to 74 are 69 cells. The expected rows are filled up to that width: the 21 characters
  // of the name prompt with 48 blanks, and the 25 of the save question with 44.
  auto inside = [&](int row) {  // columns 6 to 74
    std::string text;
    for (int column = 6; column <= 74; ++column) text += sysop.cell(row, column).text();
    return text;
  };
  EXPECT_EQ(inside(13), std::string(69, ' ')) << sysop.screen_dump();
  EXPECT_EQ(inside(14), " Enter the BBS Name: " + std::string(48, ' ')) << sysop.screen_dump();
  EXPECT_EQ(inside(15), std::string(69, ' ')) << sysop.screen_dump();
  sysop.send_line("Boxed");
  STEP(sysop, "[B] BBS Name:                     Boxed", "Q");
  // The second question uses the same box, so this also shows that nothing of the longer-lived
  // name prompt or its answer is left behind.
  ASSERT_TRUE(sysop.wait_for_text("Save any changes")) << sysop.screen_dump();
  EXPECT_EQ(inside(14), " Save any changes (Y/n)? " + std::string(44, ' ')) << sysop.screen_dump();
  sysop.send("N");
  EXPECT_EQ(0, sysop.wait_exit());
}

// ---- plain terminals ------------------------------------------------------------

TEST(PlainTerminal, PromptsStandOnTheirLinesAnswersAreEchoedDiceNameTheirColour) {
  GameDir dir;
  dir.stamp_today();
  ScriptedCaller caller(dir, plain_caller("Paula Plain"));
  join_as(caller, "Paula");
  STEP(caller, kMenuPrompt, "I");
  STEP(caller, "R)ules of the Tournament", "R");
  ASSERT_TRUE(caller.wait_for_text("< Press any key to continue >")) << caller.screen_dump();
  // The rules end with a line of their own for the key.
  EXPECT_NE(caller.raw_output().find("Maximum Games/Day : 5\r\n" + std::string(25, ' ') +
                                     "< Press any key to continue >"),
            std::string::npos);
  caller.send(" ");
  STEP(caller, "Which [Q]:", "Q");
  STEP(caller, kMenuPrompt, "P");
  STEP(caller, "Do you need instructions", "N");
  // Play until the caller is asked to move; answer "skip".
  bool asked = false;
  // Only output from here on is searched; `from` then moves past each question once it is
  // answered. The raw bytes keep every old question, so without it the same one would be answered
  // again and again.
  size_t from = caller.raw_output().size();
  for (int i = 0; i < 100 && !asked; ++i) {
    caller.pump(100);
    const std::string& raw = caller.raw_output();
    size_t need = raw.find("You need a 1 or 6", from);
    size_t take = raw.find("take a piece out of the start", from);
    size_t move = raw.find("or q)uit)?", from);
    // A piece taken out onto the caller's own other piece: the dice decide.
    size_t blocked = raw.find("You can not move a piece onto your other piece!", from);
    // The earliest question is the one to answer next. A text that was not found gives npos, the
    // largest size_t, so it loses against any real position; when all four are missing the result
    // is npos and the loop waits for more output.
    size_t first = std::min({need, take, move, blocked});
    if (first == std::string::npos) continue;
    if (first == move) {
      asked = true;
      break;
    }
    // One past the start is enough to keep this question from being found again, and it skips
    // nothing that follows. If "You need a 1 or 6" is found at 500, the next search begins at 501.
    from = first + 1;
    caller.send(first == take ? "Y" : " ");
  }
  ASSERT_TRUE(asked) << caller.screen_dump();
  // Sent in lower case on purpose: the echo expected below is a capital S.
  caller.send("s");
  caller.pump(300);
  const std::string raw = caller.raw_output();
  EXPECT_EQ(raw.find('\x1b'), std::string::npos) << "a plain terminal gets no escape sequence";
  // Every clear screen starts at column 1.
  for (size_t at = raw.find('\f'); at != std::string::npos; at = raw.find('\f', at + 1))
    EXPECT_EQ(raw.substr(at - 2, 2), "\r\n") << "at " << at;
  EXPECT_NE(raw.find("Do you need instructions (y/N) or Q)uit? N\r\n"), std::string::npos);
  EXPECT_NE(raw.find("s)kip this turn,r)edraw the screen\r\nor q)uit)? S\r\n"), std::string::npos) << raw;
  // Each die line says whose roll it is, the caller's own too.
  std::regex die("(Blue|Green|Red|Yellow)( \\(You\\))? Die Roll: [1-6]\n\r");
  // Two counts of the same output: every "Die Roll: ", and those that the pattern accepts with a
  // colour before them. Equal counts mean that no roll went unnamed, and the check for more than 0
  // keeps a game without any roll from passing as 0 equals 0.
  size_t lines = 0, named = 0;
  for (size_t at = raw.find("Die Roll: "); at != std::string::npos; at = raw.find("Die Roll: ", at + 1)) ++lines;
  for (auto it = std::sregex_iterator(raw.begin(), raw.end(), die); it != std::sregex_iterator(); ++it) ++named;
  EXPECT_GT(lines, 0u);
  EXPECT_EQ(named, lines) << raw;
  EXPECT_NE(raw.find(" (You) Die Roll: "), std::string::npos);
  caller.hang_up();
  ASSERT_TRUE(caller.wait_exit(8000).has_value());
  EXPECT_NE(dir.log().find("Paula (Paula Plain) entered on node 1"), std::string::npos) << dir.log();
  EXPECT_NE(dir.log().find("Paula left node 1 after "), std::string::npos) << dir.log();
}

TEST(PlainTerminal, NoServerPathForABbsOutsideALeague) {
  GameDir dir;
  dir.stamp_today();
  CallerOptions o = plain_caller("Paula Plain");
  // The caller and the log are told the same thing differently: the caller's message has the bare
  // file name, while the log keeps the full path for the sysop. Both are checked, so dropping the
  // path from both would fail as well.
  o.program = Program::Zr;  // its game directory is a full path
  ScriptedCaller caller(dir, o);
  join_as(caller, "Paula");
  ASSERT_TRUE(caller.wait_for_text(kMenuPrompt)) << caller.screen_dump();
  EXPECT_NE(caller.raw_output().find("Unable to open INTERBBS.CFG, forcing local game."), std::string::npos);
  EXPECT_EQ(caller.raw_output().find(dir.path()), std::string::npos) << "no path of the server";
  EXPECT_NE(dir.log().find("Unable to open " + dir.path() + "INTERBBS.CFG, forcing local game."),
            std::string::npos)
      << dir.log();
  caller.hang_up();
  ASSERT_TRUE(caller.wait_exit(8000).has_value());
}

// ---- the board --------------------------------------------------------------------

// To the caller's first question on the board that a stray key does not
// answer (the move or the bring-out question); false when none came.
// The door waits at the question (a question still on the screen while the
// door pauses between the other colours' turns is not yet asked again).
bool to_a_board_question(ScriptedCaller& caller) {
  // Questions about needing a 1 or 6 are answered with a space so that the turns go on; at any
  // other wait nothing is sent. The question found is left unanswered, so the caller of this
  // function gets a screen on which the door is waiting.
  for (int i = 0; i < 100; ++i) {
    if (!caller.wait_for_key_wait(10000)) return false;
    if (caller.screen().contains("Move which piece") || caller.screen().contains("take a piece out of the start")) return true;
    if (caller.screen().contains("You need a 1 or 6")) caller.send(" ");
  }
  return false;
}

TEST(Board, AnErasedDieLeavesBlanksInTheNormalColours) {
  GameDir dir;
  dir.stamp_today();
  ScriptedCaller caller(dir);
  join_as(caller, "Dicey");
  STEP(caller, kMenuPrompt, "P");
  STEP(caller, "Do you need instructions", "N");
  // Turns go round until the caller has the die several times.
  int turns = 0;
  // Several turns are needed so that dice have been drawn and erased again before the screen is
  // judged. Refusing to bring a piece out is not counted as a turn; the other two questions are.
  for (int i = 0; i < 200 && turns < 4; ++i) {
    caller.pump(50);
    if (caller.screen().contains("You need a 1 or 6")) {
      ++turns;
      caller.send(" ");
    } else if (caller.screen().contains("Move which piece")) {
      ++turns;
      caller.send("s");
    } else if (caller.screen().contains("take a piece out of the start")) {
      caller.send("n");
    }
  }
  ASSERT_GE(turns, 4) << caller.screen_dump();
  // The cells are read only while the door waits, since in the middle of another colour's turn a
  // die could be half drawn or half erased.
  ASSERT_TRUE(to_a_board_question(caller)) << caller.screen_dump();
  // Left of the board (columns 1 to 19, rows 2 to 19) stands one die box of
  // 5 x 4 cells; every other cell there is a blank on the normal background.
  int box_cells = 0;
  for (int row = 2; row <= 19; ++row)
    for (int column = 1; column <= 19; ++column) {
      ScreenCell c = caller.cell(row, column);
      // A cell belongs to the die box when its background is colour 4 or when it shows a character
      // in that colour. A blank with only the foreground 4 shows nothing of it, so it is judged
      // with the blanks.
      if (c.bg == 4 || (c.fg == 4 && c.ch != U' ')) {
        ++box_cells;
        continue;
      }
      EXPECT_EQ(c.ch, U' ') << row << "," << column << "\n" << caller.screen_dump();
      EXPECT_EQ(c.bg, 0) << row << "," << column;
    }
  // 5 times 4 cells make 20. A higher count means that part of an earlier die was left standing, a
  // lower one that the present die is damaged.
  EXPECT_EQ(box_cells, 20) << caller.screen_dump();
  caller.hang_up();
  ASSERT_TRUE(caller.wait_exit(8000).has_value());
}

TEST(Board, ATimeWarningDuringAGameLeavesTheBoardAsItWas) {
  GameDir dir;
  dir.stamp_today();
  CallerOptions o;
  o.drop = DropKind::DoorSys;
  o.mode = LinkMode::Stdio;
  o.seconds_left = 128;  // the two-minute warning comes 8 seconds into the call
  ScriptedCaller caller(dir, o);
  join_as(caller, "Hasty");
  STEP(caller, kMenuPrompt, "P");
  STEP(caller, "Do you need instructions", "N");
  ASSERT_TRUE(to_a_board_question(caller)) << caller.screen_dump();
  // The snapshot below must show the board without the warning. If joining took more than the 8
  // seconds, the comparison would be worthless, so the test stops here with a reason of its own.
  ASSERT_FALSE(caller.screen().ever_showed("minutes left")) << "the board came too late for this test";
  // Taken while the door waits at a question, so the warning and its removal are the only changes
  // expected before the second snapshot.
  ScreenSnapshot before = caller.screen().snapshot();
  ASSERT_TRUE(caller.wait_for_text("You have 2 minutes left.", 15000)) << caller.screen_dump();
  EXPECT_NE(caller.screen_row(12).find("You have 2 minutes left."), std::string::npos) << caller.screen_dump();
  caller.send("x");  // answers neither question: only the warning goes
  caller.pump(400);
  EXPECT_TRUE(same_cells(before, caller.screen().snapshot()))
      << "before:\n" << before.dump() << "after:\n" << caller.screen_dump();
  caller.hang_up();
  ASSERT_TRUE(caller.wait_exit(8000).has_value());
}

TEST(TimeWarnings, ACallWithTwoMinutesLeftIsWarnedAtOnce) {
  GameDir dir;
  dir.stamp_today();
  CallerOptions o;
  // The call begins at the two-minute mark, so the warning has to come without any time passing.
  // It is looked for with wait_for_seen, and the join question has to be there after it.
  o.time_left = 2;
  ScriptedCaller caller(dir, o);
  ASSERT_TRUE(caller.wait_for_seen("You have 2 minutes left.")) << caller.screen_dump();
  ASSERT_TRUE(caller.wait_for_text("Would you like to join")) << caller.screen_dump();
  caller.send("Y");
  ASSERT_TRUE(caller.wait_for_text("Please enter the handle")) << caller.screen_dump();
  EXPECT_FALSE(caller.screen().contains("minutes left")) << "the key took the warning away";
  caller.hang_up();
  ASSERT_TRUE(caller.wait_exit(8000).has_value());
}

// ---- messages ---------------------------------------------------------------------

TEST(Messages, AWrappedLineEditorMessageReadsWithoutABrokenWord) {
  GameDir dir;
  dir.stamp_today();
  // Alice is account 0 and Bob account 1, so the message to Bob is looked for in 1.MSG.
  dir.write_file("PLAYER.DAT", player_bytes(0, "Alice", "Alice Able", 100) +
                                   player_bytes(1, "Bob", "Bob Baker", 50));
  std::string text;
  // The words run from word101 to word140, all of one length, so each takes 8 columns with its
  // blank and the text has 320 characters. That cannot fit in one row, and the missing line ends
  // leave the wrapping to the editor.
  for (int i = 1; i <= 40; ++i) text += "word" + std::to_string(100 + i) + " ";
  {
    ScriptedCaller alice(dir, plain_caller("Alice Able"));
    STEP(alice, kMenuPrompt, "S");
    STEP(alice, "view the list of players", "N");
    STEP(alice, "Enter the name", "bob\r");
    STEP(alice, "Do you mean Bob", "Y");
    ASSERT_TRUE(alice.wait_for_text("to abort (15 line Max)")) << alice.screen_dump();
    alice.send(text + "\x1a");
    STEP(alice, "Message sent.", " ");
    quit_door(alice);
  }
  const std::string box = dir.read_file("1.MSG");
  ASSERT_EQ(mailbox_texts(box).size(), 1u);
  // Eight words with their blanks fill 64 columns and the ninth would reach column 71, so the
  // first row must end after word108. The blank stays before the CR LF, and word109 starts the
  // next row in one piece.
  EXPECT_NE(mailbox_texts(box)[0].find("word108 \r\nword109"), std::string::npos)
      << "a row ends where it wrapped: " << mailbox_texts(box)[0];
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI reader" : "plain reader");
    // The mailbox is put back for each reader, because reading a message takes it out of the file
    // and the second Bob would find no mail.
    dir.write_file("1.MSG", box);
    CallerOptions o = plain_caller("Bob Baker");
    o.ansi = ansi;
    ScriptedCaller bob(dir, o);
    ASSERT_TRUE(bob.wait_for_text("From: Alice")) << bob.screen_dump();
    // Once the last word is there the whole message has been shown, so a word missing from the
    // screen was split and not merely late.
    ASSERT_TRUE(bob.wait_for_text("word140")) << bob.screen_dump();
    for (int i = 1; i <= 40; ++i) {
      std::string word = "word" + std::to_string(100 + i);
      EXPECT_TRUE(bob.screen().contains(word)) << word << " is broken\n" << bob.screen_dump();
    }
    STEP(bob, "Press any key to continue", " ");
    STEP(bob, "Do you want to reply", "N");
    quit_door(bob);
  }
}

// ---- sysop jobs -------------------------------------------------------------------

TEST(SysopJobs, MaintainAndBulletinsIntoAPipeWritePlainLines) {
  GameDir dir;
  dir.write_file("PLAYER.DAT", player_bytes(0, "Alice", "Alice Able", 100));
  for (const char* job : {"MAINTAIN", "BULLETINS"}) {
    SCOPED_TRACE(job);
    CallerOptions o;
    o.mode = LinkMode::Batch;
    o.args = std::vector<std::string>{job};
    ScriptedCaller cron(dir, o);
    // The -99 stands for a job that did not end in time, so that the failure cannot be mistaken
    // for an exit code of 0.
    ASSERT_EQ(0, cron.wait_exit(15000).value_or(-99)) << cron.raw_output();
    const std::string& out = cron.raw_output();
    EXPECT_NE(out.find("\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\f'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the title line.
    EXPECT_NE(out.rfind("Tournament Zarlo V1.10\n", 0), std::string::npos) << "no empty line first: " << out;
    // No CURRENT.DAY was written in this directory, and the first maintenance is expected to bring
    // the day to 1.
    if (std::string(job) == "MAINTAIN") {
      EXPECT_NE(out.find("Advancing current day to 1.\n"), std::string::npos) << out;
    }
  }
}

TEST(SysopJobs, ResetKeepsTheOldTournamentByteForByte) {
  GameDir dir;
  dir.write_file("PLAYER.DAT", player_bytes(0, "Alice", "Alice Able", 100) +
                                   player_bytes(1, "Bob", "Bob Baker", 50));
  // The length is given because the second byte is zero, which would otherwise end the string. Low
  // byte first, the two bytes are day 12, the day named in the standings below.
  dir.write_file("CURRENT.DAY", std::string("\x0c\x00", 2));
  // One complete record: "Alice" and 69 zeros make the first 74 bytes of the header, then come the
  // length 2 and the text "Hi", 78 bytes together.
  const std::string mailbox = "Alice" + std::string(69, '\0') + std::string("\x02\x00Hi", 4);
  dir.write_file("1.MSG", mailbox);
  dir.write_file("TOP15PLY.ASC", "the standings of day 12\r\n");
  dir.stamp_today();
  // Read before the job runs, since the reset removes PLAYER.DAT and the kept copy has to be
  // compared with these bytes.
  const std::string players = dir.player_dat();
  CallerOptions o;
  o.program = Program::Zr;
  o.mode = LinkMode::Batch;
  o.args = std::vector<std::string>{"RESET"};
  ScriptedCaller sysop(dir, o);
  ASSERT_EQ(0, sysop.wait_exit(15000).value_or(-99)) << sysop.raw_output();
  std::vector<std::string> kept = plat::list_directory(dir.path(), "RESET-*", false);
  // Exactly one folder must have been made; the test stops otherwise, because every check below
  // uses its name.
  ASSERT_EQ(kept.size(), 1u) << sysop.raw_output();
  EXPECT_NE(sysop.raw_output().find("The old tournament's files are kept in " + kept[0] + " in the game directory."),
            std::string::npos)
      << sysop.raw_output();
  EXPECT_EQ(dir.read_file(kept[0] + "/PLAYER.DAT"), players);
  EXPECT_EQ(dir.read_file(kept[0] + "/CURRENT.DAY"), std::string("\x0c\x00", 2));
  EXPECT_EQ(dir.read_file(kept[0] + "/1.MSG"), mailbox);
  EXPECT_EQ(dir.read_file(kept[0] + "/TOP15PLY.ASC"), "the standings of day 12\r\n");
  EXPECT_FALSE(dir.exists("PLAYER.DAT")) << "and the tournament starts again";
  EXPECT_FALSE(dir.exists("1.MSG"));
  EXPECT_NE(dir.log(0).find("Old tournament kept in " + dir.path() + kept[0]), std::string::npos) << dir.log(0);
}

}  // namespace
}  // namespace harness
