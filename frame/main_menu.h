// The main menu, the information menu and its screens.
#pragma once

#include "doorkit/door_kit.h"

// `terminal` is the caller's: the screens' forms follow it.
void main_menu(const OdTerminal& terminal);
void answer_back_check();
void about_screen();
