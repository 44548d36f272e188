// The shared prompt windows and key waits.
#pragma once

void new_page();
char prompt_key(const char* line1, const char* line2, const char* keys, int low);
void press_any_key();
char wait_key();
