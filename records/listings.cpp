// Placeholder until this job is built.
#include "records/listings.h"
void list_players(int16_t) {}
void list_bbss(int16_t) {}
