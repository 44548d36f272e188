// The messages layer's share of the program-wide state, and its one reset.
//
// What it holds (declared beside the code that owns it):
//   message_text   the program's one message buffer          messages/messages.h
//   recipient      the addressee last chosen or read         messages/messages.h
//
// The editor's abort mark is set anew by every edit, and quote_message's
// copy of the text is written whole by every call; neither carries anything
// from one call to the next.
#pragma once

// Puts all of the above back as the program starts: an empty buffer and no
// addressee.
void messages_state_reset();
