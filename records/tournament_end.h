// The end of a tournament with its reset, and the deletion of players.
#pragma once

void tournament_end_check();
void delete_players();
