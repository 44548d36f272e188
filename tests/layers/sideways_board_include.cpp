// Compiled against the view of board/: gamesdk lies below board but board does
// not use it, so a gamesdk header must not be found.
#include "gamesdk/league_config.h"
