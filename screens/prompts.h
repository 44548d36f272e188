// The shared prompt windows and key waits.
#pragma once

#include "doorkit/door_kit.h"

// The one whole-screen save area of the program: plain-mode prompts and the
// message editor's pop-ups use it in turn; only one save may be outstanding.
extern unsigned char screen_save_area[OD_SCREEN_BUFFER_SIZE];

// A fresh screen page (on RIP terminals with the QEL_KEYS screen).
void new_page(const OdTerminal& terminal);
// The same on the terminal the kit reports, for callers handed none.
void new_page();
// A one-key question: a "Make your choice" window on ANSI or RIP terminals
// (near the bottom when `low` is non-zero), two plain lines otherwise.
// `keys` is the upper-case key set or "ANY"; returns the answering key.
char prompt_key(const char* line1, const char* line2, const char* keys, int low);
// "< Press any key to continue >" and a key; returns the key.
char press_any_key();
// The next key, upper-cased.
char wait_key();
