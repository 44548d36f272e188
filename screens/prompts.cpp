// Placeholder until this job is built.
#include "screens/prompts.h"
void new_page() {}
char prompt_key(const char*, const char*, const char*, int) { return 0; }
void press_any_key() {}
char wait_key() { return 0; }
