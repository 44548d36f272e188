// Colour codes inside the kit's formatted text: blank-separated words between
// two delimiters (the back-quote, or the one od_printf_delimited is given),
// any case.
//   BLACK 0, BLUE 1, GREEN 2, CYAN 3, RED 4, MAGENTA 5, YELLOW / BROWN 6,
//   WHITE / GREY 7; the first colour is the foreground, any later one the
//   background; BRIGHT sets the intensity bit (8), FLASHING the blink bit
//   (128), each once however often it is written; every other word (ON,
//   DARK, a typing slip) is ignored.
// Every code starts from grey on black (7), so an empty code means 7.
// A delimiter with no partner later in the same text is not a code: it and
// the rest of the text are shown as they stand, so a caller's stray
// back-quote never swallows a message.
#pragma once

#include <string_view>

namespace kit {

// The attribute a code stands for (the words between the delimiters).
int colour_code_attribute(std::string_view code);

}  // namespace kit
