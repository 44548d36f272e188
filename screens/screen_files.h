// Named screens from display files and the art libraries.
#pragma once

#include "doorkit/door_kit.h"

// Shows the screen in the best form `terminal` shows; non-zero when something
// was shown.
int show_screen(const OdTerminal& terminal, const char* name);
// Shows the screen's section of the art library of `form` ("RIP", "ANS" or "ASC").
int show_art_screen(const char* name, const char* form);
