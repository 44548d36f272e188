// The main menu, the information menu and its screens.
#pragma once

void main_menu();
void answer_back_check();
void about_screen();
