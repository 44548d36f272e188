// The game's side of QEL_ZR.CFG: the key handler the door kit calls for every
// keyword line while it reads the file.
#pragma once

#include <string>

struct GameConfig;
// Takes one line into `config`: keyword is upper-cased by the kit; value has
// its blanks trimmed.
void game_config_key(GameConfig& config, const char* keyword, const char* value);
// The standard text-to-number conversion (optional sign, leading digits;
// none gives 0), clamped to [low, high] instead of wrapping.
long config_number(const char* text, long low, long high);

// The checks the key handler makes, for the configuration editor to make
// the same ones before it keeps an answer.  "" when the handler takes
// `value` for `keyword` as it stands; otherwise why not ("it is more than
// 255 nodes, ..."): a number it would clamp or read as 0, a text it would
// cut, a League ID it refuses.  Keywords it does not check give "".
std::string config_value_problem(const char* keyword, const char* value);
// Why the handler refuses `id` as the League ID ("" when it takes it).
std::string league_id_refusal(const char* id);

// The FidoNet address the configuration editor offers before one is set; it
// names no BBS.
constexpr const char* UNSET_BBS_ADDRESS = "1:1/0";
// False for an empty address and for UNSET_BBS_ADDRESS.
bool bbs_address_is_set(const char* address);
