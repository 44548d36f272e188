// Named screens from display files and the art libraries.
#pragma once

// Shows the screen in the best available form; non-zero when something was shown.
int show_screen(const char* name);
// Shows the screen's section of the art library of `form` ("RIP", "ANS" or "ASC").
int show_art_screen(const char* name, const char* form);
