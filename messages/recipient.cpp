// The message buffer, the chosen addressee and the choosing of one, and the
// quoting of a message being answered.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/text.h"
#include "messages/messages.h"
#include "screens/prompts.h"

char message_text[MESSAGE_TEXT_SIZE];
PlayerEntry recipient;

bool handle_contains(const char* handle, const char* search) {
  if (!search || !*search) return true;
  if (!handle) return false;
  size_t hl = strnlen(handle, HANDLE_FIELD_SIZE);
  size_t sl = std::strlen(search);
  for (size_t start = 0; start + sl <= hl; ++start) {
    size_t i = 0;
    while (i < sl && std::toupper(static_cast<unsigned char>(handle[start + i])) ==
                         std::toupper(static_cast<unsigned char>(search[i])))
      ++i;
    if (i == sl) return true;
  }
  return false;
}

int find_recipient(const char* typed) {
  if (!typed) typed = "";
  load_player_directory(ORDER_BY_WEALTH);
  char question[256];
  for (const PlayerEntry& entry : player_directory) {
    if (!handle_contains(entry.handle, typed)) continue;
    std::snprintf(question, sizeof question,
                  "`cyan`Do you mean `bright cyan`%s `cyan`on `bright cyan`%s`cyan` "
                  "(`bright cyan`Y`cyan`/`bright cyan`n`cyan`) ?",
                  printable_text(entry.handle, sizeof entry.handle).c_str(),
                  printable_text(bbs_name(entry.home_bbs), 40).c_str());
    if (prompt_key(question, "", "YN\r\n", 0) == 'N') continue;
    recipient = entry;
    return 0;
  }
  std::snprintf(question, sizeof question,
                "`Bright cyan`%s`cyan` is an Invalid Name!  List the players for valid names.",
                printable_text(typed, 40).c_str());
  prompt_key(question, "Press any key to continue", "ANY", 0);
  return -1;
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
