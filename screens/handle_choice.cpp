// Choosing one player by a typed part of the handle, one yes-or-no question
// per player.  What is typed may hold a percent sign or a colour code; it is
// shown through printable_text and never serves as a format.
#include "screens/handle_choice.h"

#include <cstdio>

#include "core/text.h"
#include "screens/prompts.h"

namespace {

bool taken(const HandleChoice& choice) {
  char question[256];
  std::snprintf(question, sizeof question,
                "`cyan`Do you mean `bright cyan`%s `cyan`on `bright cyan`%s`cyan` "
                "(`bright cyan`Y`cyan`/`bright cyan`n`cyan`) ?",
                choice.handle.c_str(), choice.bbs.c_str());
  return prompt_key(question, "", "YN\r\n", 0) != 'N';
}

}  // namespace

int choose_handle(const std::vector<HandleChoice>& choices, const char* typed) {
  for (size_t i = 0; i < choices.size(); ++i)
    if (taken(choices[i])) return static_cast<int>(i);
  char notice[256];
  std::snprintf(notice, sizeof notice,
                "`Bright cyan`%s`cyan` is an Invalid Name!  List the players for valid names.",
                printable_text(typed ? typed : "", 40).c_str());
  prompt_key(notice, "Press any key to continue", "ANY", 0);
  return -1;
}
