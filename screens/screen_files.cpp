// Placeholder until this job is built.
#include "screens/screen_files.h"
int show_screen(const char*) { return 0; }
int show_art_screen(const char*, const char*) { return 0; }
