// Placeholder until this job is built.
#include "frame/main_menu.h"
void main_menu() {}
void answer_back_check() {}
void about_screen() {}
