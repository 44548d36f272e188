// The message buffer, the chosen addressee and the choosing of one, and the
// quoting of a message being answered.
#include <cstring>
#include <vector>

#include "gamesdk/site.h"
#include "messages/messages.h"
#include "records/player_lookup.h"

char message_text[MESSAGE_TEXT_SIZE];
PlayerEntry recipient;

int find_recipient(const Site& site, const char* typed) {
  std::vector<PlayerEntry> fitting = players_fitting(typed);
  int chosen = choose_handle(handle_choices(site, fitting), typed);
  if (chosen < 0) return -1;
  recipient = fitting[static_cast<size_t>(chosen)];
  return 0;
}

bool quote_message() {
  static char original[MESSAGE_TEXT_SIZE];
  std::memcpy(original, message_text, sizeof original);
  original[sizeof original - 1] = '\0';
  std::memset(message_text, 0, sizeof message_text);

  // Lines are taken whole: one that does not fit with its ">" ends the quote,
  // so the text never runs past the buffer and never ends in half a line.
  size_t out = 0;
  size_t at = 0;
  size_t limit = sizeof message_text - 1;  // room for the NUL
  while (original[at]) {
    size_t end = at;
    while (original[end] && original[end] != '\n') ++end;
    if (original[end] == '\n') ++end;
    size_t line = end - at;
    if (out + 1 + line > limit) return true;
    message_text[out++] = '>';
    std::memcpy(message_text + out, original + at, line);
    out += line;
    at = end;
  }
  return false;
}

void make_text_showable(char* text, size_t size) {
  for (size_t i = 0; i < size && text[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 32 && c != '\r' && c != '\n') || c == 127) text[i] = ' ';
  }
}
