// The competing BBSs and the score menus.
#pragma once

#include "doorkit/door_kit.h"

// `terminal` is the caller's: the screens' forms follow it.
void show_competing_bbss(const OdTerminal& terminal);
void score_menu(const OdTerminal& terminal);
