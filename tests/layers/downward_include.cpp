// Compiled against the view of records/: the layers below it are all there.
#include "core/game.h"
#include "doorkit/door_kit.h"
#include "gamesdk/league_config.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "screens/prompts.h"
