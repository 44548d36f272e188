// Player messages: composing, sending, reading and replying, and the two
// message editors (the kit's full-screen editor with the game's menu and
// colour help, and the game's own line editor for plain terminals).
#pragma once

#include <cstddef>
#include <cstdint>

#include "doorkit/door_kit.h"

#include "messages/mailbox.h"
#include "records/player_file.h"
#include "records/player_lookup.h"
#include "records/player_record.h"

struct Site;

// The program's one message buffer, NUL-terminated text.  Composing, reading,
// the sysop broadcast and the league netmail use it in turn; nothing stays in
// it from one use to the next.
extern char message_text[MESSAGE_TEXT_SIZE];
// The chosen addressee (by find_recipient, or the sender of a message read).
extern PlayerEntry recipient;

// `caller` is the record of the caller at the keyboard: the sender of what is
// composed, the owner of the mailbox that is read; `terminal` is the
// caller's, and picks the screens' forms and the editor.
//
// reply 0: a new message, the caller picks the addressee; reply 1: an answer
// to `recipient`, with message_text holding the message answered.
void send_message(const Site& site, const OdTerminal& terminal, const PlayerRecord& caller, int16_t reply);
// Shows the caller's new messages (at login and before every main-menu redraw).
void read_messages(const Site& site, const OdTerminal& terminal, const PlayerRecord& caller);

// Offers every player whose handle contains `typed` (any case), highest wealth
// first, until the caller takes one.  0 with `recipient` filled, or -1.
int find_recipient(const Site& site, const char* typed);

// Puts ">" in front of every line of message_text.  The quoted text is cut at
// a line end when it would not fit in the buffer; true when it was cut.
bool quote_message();

// The line editor for plain terminals: edits message_text in `max_lines` rows
// of `width` bytes.  Returns the number of lines, or 0 when the caller aborted.
int line_editor(int width, int max_lines);
// `count` backspaces, then `count` blanks.
void erase_chars(int count);

// The full-screen editor's pop-up menu: 'S', 'A', 'C', '?' or 0.
char editor_menu();
// The menu callback of od_multiline_edit; true ends the editing.
bool editor_menu_handler();
// Runs the kit's full-screen editor on message_text in the given area, with
// the game's menu.  Afterwards message_text holds the edited text, or nothing
// when the caller chose Abort; true when there is a text to send.
bool edit_message_text(int left, int top, int right, int bottom);
// The colour help screen; waits for a key and restores the screen.
void colour_help();
// The keys of the full-screen editor (the menu's Display Help); waits for a
// key and restores the screen.
void editor_help();

// The text as it may be shown to a caller: every byte below 32 except CR and
// LF, and 127, becomes a blank (back-quote colour codes stay).
void make_text_showable(char* text, size_t size);
