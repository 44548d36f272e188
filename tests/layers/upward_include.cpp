// Compiled against the view of records/: a league header lies above it and
// must not be found.
#include "league/league_jobs.h"
