// Compiled against the view of gamesdk/: screens lies below gamesdk but gamesdk
// does not use it, so a screens header must not be found.
#include "screens/prompts.h"
