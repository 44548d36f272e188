// The end-to-end test harness: a fresh game directory, a scripted caller that
// starts the real program, and the caller's screen.
#pragma once

#include "tests/harness/caller_screen.h"
#include "tests/harness/cp437_unicode.h"
#include "tests/harness/game_dir.h"
#include "tests/harness/scripted_caller.h"
#include "tests/harness/telnet_client.h"
