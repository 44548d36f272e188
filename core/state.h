// The core layer's share of the program-wide state, and its one reset.
//
// What it holds (each declared beside the code that owns it):
//   build_rules      the DOS or Windows rules of this build      core/game.h
//   game_dir         the prefix of every data-file path          core/game.h
//   the open-attempt hook and the collision wait                 core/shared_file.h
//
// game_identity is constant and never needs putting back.
#pragma once

// Puts all of the above back as the program starts: the DOS rules, "./",
// no hook and the full collision wait.  The sysop's settings are the
// Site's (gamesdk/site.h), which frame/ owns.
void core_state_reset();
