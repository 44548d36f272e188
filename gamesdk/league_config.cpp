// Placeholder until the league configuration is built.
#include "gamesdk/league_config.h"
NetmailContext netmail_context;
int16_t this_bbs_number = 0;
bool use_wagon_wheel = false;
bool check_for_dupes = true;
int config_scan(const char*, int, const char* const*, ConfigScanCallback, void*) { return 0; }
int league_config_load() { return 6; }
const LeagueNode* league_node_by_address(const char*) { return nullptr; }
const LeagueNode* league_node_by_number(int) { return nullptr; }
