// The sysop job KEYGEN and its two steps of a key change.
#pragma once

#include "core/report.h"
#include "gamesdk/site.h"

// KEYGEN: makes the key pair when this BBS has none (an existing key file
// is never replaced) and prints the LinkKey line for the coordinator.
// Console lines and a log line; never the secret key.  False when this BBS
// has no usable key afterwards (none could be made or read, or INTERBBS.CFG
// lists it for another BBS as well).
bool make_league_key(const Site& site, const Report& report);
// KEYGEN NEXT: makes the next key pair, QEL_ZR.NXT, beside the one in use
// (never replacing either) and prints its LinkNextKey line.
bool make_next_league_key(const Site& site, const Report& report);
// KEYGEN SWITCH: the next key becomes the key in use (QEL_ZR.KEY), the one
// it replaces is kept as QEL_ZR.OLD.  Only when INTERBBS.CFG here lists the
// next key for this BBS, so that the coordinator's file has come with it.
bool switch_league_key(const Site& site, const Report& report);
