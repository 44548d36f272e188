// The game's side of QEL_ZR.CFG: the key handler the door kit calls for every
// keyword line while it reads the file.
#pragma once

// keyword is upper-cased by the kit; value has its blanks trimmed.
void game_config_key(const char* keyword, const char* value);
// Back to the zero values of a run that has read no file.
void game_config_reset();
// The standard text-to-number conversion (optional sign, leading digits;
// none gives 0), clamped to [low, high] instead of wrapping.
long config_number(const char* text, long low, long high);
