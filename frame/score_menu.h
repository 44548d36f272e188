// The competing BBSs and the score menus.
#pragma once

void show_competing_bbss();
void score_menu();
