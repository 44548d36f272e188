// Placeholder until this job is built.
#include "screens/score_menu.h"
void show_competing_bbss() {}
void score_menu() {}
