// Placeholder until this job is built.
#include "records/tournament_end.h"
void tournament_end_check() {}
void delete_players() {}
