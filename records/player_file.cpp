// Placeholder until the player file is built.
#include "records/player_file.h"
int16_t current_day = 0;
std::vector<PlayerEntry> player_directory;
void save_player(const PlayerRecord&, int16_t, int16_t) {}
int load_player(PlayerRecord*, int16_t, int16_t) { return -1; }
void load_player_directory(int) {}
void insert_player_entry(const PlayerEntry&, int) {}
void free_player_directory() { player_directory.clear(); }
void join_defaults(PlayerRecord*) {}
bool new_calendar_day() { return false; }
bool stamp_calendar_day() { return true; }
const char* bbs_name(int16_t) { return ""; }
int random_upto(int16_t) { return 0; }
