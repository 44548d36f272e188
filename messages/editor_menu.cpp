// The full-screen editor's pop-up menu and the colour help screen, shared by
// player messages and the sysop broadcast.
#include <algorithm>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "messages/messages.h"
#include "screens/prompts.h"

namespace {

// Set by the menu's Abort: the kit's editor returns its text whatever the
// callback did, so the abort must be remembered until the editor is back.
bool editor_aborted = false;

// The lines that show colour codes to the caller keep their back-quotes as
// they stand: their own colours are written between tildes.
void print_colour_intro_line(int line) {
  switch (line) {
    case 0:
      od_printf_delimited('~', "   ~Bright Green~If you want to use ~Red~C~Blue~O~Bright White~L~Yellow~O"
                               "~Cyan~R~MAGENTA~S~Bright Green~ in your messages, just enclose the ");
      break;
    case 1:
      od_printf_delimited('~', " ~bright green~following color names in back-quotes (e.g. `red`) within "
                               "your message.");
      break;
    case 2:
      od_printf_delimited('~', "  ~bright green~To use the background colors or modifiers, use the "
                               "following format");
      break;
    default:
      od_printf_delimited('~', "          ~Bright green~`[Modifier] [Foreground] on [Modifier] [Background]`.");
      break;
  }
}

// Three names padded to ten columns make a row of 30. In the help window it starts at column 5 and
// ends at 34, clear of the background table at 40; wider fields would run into it.
void print_foreground_line(int line) {
  if (line == 0)
    od_printf("`bright Black`%-10s`Blue`%-10s`Green`%-10s``", "  Black", "  Blue", "  Green");
  else if (line == 1)
    od_printf("`Cyan`%-10s`red`%-10s`Magenta`%-10s``", "  Cyan", "  Red", "  Magenta");
  else
    od_printf("`brown`%-10s`white`%-10s`yellow`%-10s``", "  Brown", "  White", "  Yellow");
}

void print_background_line(int line) {
  if (line == 0)
    od_printf("`white on black`%-10s`white on blue`%-10s`white on green`%-10s``", "  Black",
              "  Blue", "  Green");
  else if (line == 1)
    od_printf("`white on Cyan`%-10s`white on red`%-10s`white on Magenta`%-10s``", "  Cyan",
              "  Red", "  Magenta");
  else
    od_printf("`white on brown`%-10s`black on white`%-10s``", "  Brown", "  White");
}

void print_modifiers_line() {
  od_printf("  `Bright green`Bright    `Dark green`Dark    `Green on Flashing`Flashing``");
}

// The tilde codes set the colours, so the back-quoted part prints as it stands: the caller sees
// the very code to type, shown in the colours it gives.
void print_example_line(int line) {
  if (line == 0)
    od_printf_delimited('~', "~blue on grey~`Blue on grey`~~ ~bright red on blue~`Bright red on blue`~~");
  else
    od_printf_delimited('~', "  ~bright white on flashing red~`Bright white on flashing red`~~");
}

void colour_help_window() {
  od_clr_scr();
  // The window takes columns before rows (left 3, top 2, right 77, bottom 19), while od_set_cursor
  // takes the row first. The text below is placed by screen position, so moving the window means
  // moving every cursor call too.
  OdWindow* window = od_window_create(3, 2, 77, 19, "Color Help Screen", 2, 10, 2);
  for (int line = 0; line < 4; ++line) {
    od_set_cursor(3 + line, 5);
    print_colour_intro_line(line);
  }
  od_set_cursor(9, 12);
  od_printf("`bright green`%-25s", "Foreground Colors");
  od_set_cursor(9, 47);
  od_printf("`bright green`%-25s", "Background Colors");
  for (int line = 0; line < 3; ++line) {
    od_set_cursor(10 + line, 5);
    print_foreground_line(line);
    od_set_cursor(10 + line, 40);
    print_background_line(line);
  }
  od_set_cursor(14, 12);
  od_printf("`bright green`Color Modifiers");
  od_set_cursor(15, 5);
  print_modifiers_line();
  od_set_cursor(14, 49);
  od_printf_delimited('~', "~bright green~%-20s", "Some Examples");
  od_set_cursor(15, 40);
  print_example_line(0);
  od_set_cursor(16, 40);
  print_example_line(1);
  od_set_cursor(18, 22);
  od_printf("`dark green`< `bright green`Press any key to continue`dark green` >");
  od_get_key(true);
  // Without a window the help is still drawn and waits for a key; only the removal is skipped.
  if (window) od_window_remove(window);
}

// Uses the same line printers as the window but one below the other, since this path does without
// cursor positioning. The two colour tables therefore follow each other instead of standing side
// by side.
void colour_help_plain() {
  od_printf("`Bright Green`Color Help Screen\n\r `Dark Green`(Note: you may not be able to see "
            "colors, but others will)\n\r");
  for (int line = 0; line < 4; ++line) {
    print_colour_intro_line(line);
    od_printf("\n\r");
  }
  od_printf("`bright green`%-25s", "Foreground Colors\n\r");
  for (int line = 0; line < 3; ++line) {
    print_foreground_line(line);
    od_printf("\n\r");
  }
  od_printf("`bright green`%-25s", "Background Colors");
  for (int line = 0; line < 3; ++line) {
    print_background_line(line);
    od_printf("\n\r");
  }
  od_printf("`bright green`Color Modifiers");
  print_modifiers_line();
  od_printf("\n\r");
  od_printf_delimited('~', "~bright green~%-20s", "Some Examples");
  for (int line = 0; line < 2; ++line) {
    print_example_line(line);
    od_printf("\n\r");
  }
  press_any_key();
}

// What the keys of the full-screen editor do, for its menu's Display Help.
const char* const kEditorHelp[] = {
    "`bright cyan`Typing     `cyan`lines wrap by themselves; Enter starts a new line",
    "`bright cyan`Arrows     `cyan`move the cursor; Home and End: start and end of a line",
    "`bright cyan`PgUp PgDn  `cyan`move a page up or down",
    "`bright cyan`Backspace  `cyan`erases the character left of the cursor",
    "`bright cyan`Delete     `cyan`erases the character under the cursor",
    "`bright cyan`Insert     `cyan`switches between inserting and typing over",
    "`bright cyan`Tab        `cyan`moves to the next tab stop (every 8 columns)",
    "`bright cyan`Ctrl-Z Esc `cyan`the menu: Save Message, Abort Message,",
    "           Color Help (colors in your message), Display Help",
};

void editor_help_window() {
  OdWindow* window = od_window_create(5, 6, 75, 18, "Editor Help", 2, 10, 3);
  // The nine help lines fill rows 7 to 15, and the prompt stands on row 17. One more line would
  // still fit on row 16; an eleventh would be overwritten by the prompt unless the window and
  // prompt move down.
  int row = 7;
  for (const char* line : kEditorHelp) {
    od_set_cursor(row++, 8);
    // Passed through %s, so a percent sign in a help line is not read as a format.
    od_printf("%s", line);
  }
  od_set_cursor(17, 22);
  od_printf("`dark green`< `bright green`Press any key to continue`dark green` >");
  od_get_key(true);
  if (window) od_window_remove(window);
}

}  // namespace

void editor_help() {
  // The caller's half-written message is on the screen, so it is saved before the help is drawn
  // and put back afterwards. colour_help uses the same screen_save_area, so a different screen
  // saved in between would be the one restored.
  od_save_screen(screen_save_area);
  if (od_any_graphics()) {
    editor_help_window();
  } else {
    for (const char* line : kEditorHelp) od_printf("%s\n\r", line);
    press_any_key();
  }
  od_restore_screen(screen_save_area);
}

char editor_menu() {
  // Only the full-screen editor has the menu, and plain terminals never get
  // that editor; should one ask anyway, going back to editing is harmless.
  if (!od_any_graphics()) return 0;
  int choice = od_popup_menu("Editor Help (Use NumPad or Arrows)",
                             " /^S Save Message | /^A Abort Message | /^C Color Help | /^? "
                             "Display Help ",
                             1, 1, 1);
  // Any result outside 1 to 4 means no choice and gives 0, which sends the caller back to editing.
  // This check also keeps the index below within the four letters.
  if (choice < 1 || choice > 4) return 0;
  // The letters stand in the order of the menu items, so choice 3, Color Help, gives C. A new or
  // moved item needs the same change here and in the check above.
  return "SAC?"[choice - 1];
}

// The editor calls this for its menu: true ends the edit, false goes on with it. Save and Abort
// both end it, so only editor_aborted tells them apart afterwards; the two help screens and no
// choice return to the text.
bool editor_menu_handler() {
  char answer = editor_menu();
  if (answer >= 'a' && answer <= 'z') answer = static_cast<char>(answer - 'a' + 'A');
  switch (answer) {
    case 'A':
      std::memset(message_text, 0, sizeof message_text);
      editor_aborted = true;
      return true;
    case 'S':
      return true;
    case 'C':
      od_save_screen(screen_save_area);
      colour_help();
      return false;
    case '?':
      editor_help();
      return false;
    default:
      return false;
  }
}

void colour_help() {
  od_save_screen(screen_save_area);
  if (od_any_graphics())
    colour_help_window();
  else
    colour_help_plain();
  od_restore_screen(screen_save_area);
}

// Edits message_text in place: its present text is the starting point, and the result is copied
// back. True means there is a message to use; false means an abort or an empty text, and
// message_text then reads as empty.
bool edit_message_text(int left, int top, int right, int bottom) {
  // Cleared for each edit, or an earlier abort would throw away this message too.
  editor_aborted = false;
  std::string edited = od_multiline_edit(std::string(message_text), left, top, right, bottom,
                                         sizeof message_text - 1, editor_menu_handler);
  // Zeroing the whole buffer first removes the old text and supplies the end mark, since memcpy
  // adds none. It also comes before the abort check, so an aborted edit leaves nothing behind.
  std::memset(message_text, 0, sizeof message_text);
  if (editor_aborted) return false;
  // Held to one less than the buffer even though the editor got the same limit, so the last byte
  // stays zero.
  size_t length = std::min(edited.size(), sizeof message_text - 1);
  std::memcpy(message_text, edited.data(), length);
  return message_text[0] != '\0';
}
