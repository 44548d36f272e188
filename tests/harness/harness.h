// The end-to-end test harness: a fresh game directory, a scripted caller that
// starts the real program, and the caller's screen on an independent
// terminal emulator (libvterm).
//
//   harness::GameDir dir;                    // temp dir, art libraries, QEL_ZR.CFG
//   dir.config.system_name = "My BBS";       // then
//   dir.write_config();
//
//   harness::ScriptedCaller caller(dir);     // QEL_ZR32 -N 1 -D DOOR32.SYS, socket
//   ASSERT_TRUE(caller.wait_for_text("Would you like to join")) << caller.screen_dump();
//   caller.send("Y");
//   caller.send_line("Bob");                 // text + Enter
//   EXPECT_EQ(15, caller.cell(1, 1).fg);     // bright white (PC colour numbers)
//   caller.hang_up();
//   EXPECT_EQ(0, caller.wait_exit());
//
//   harness::CallerOptions o;                // other ways to start it:
//   o.mode = harness::LinkMode::Stdio;       //   the caller on stdin/stdout
//   o.mode = harness::LinkMode::Batch;       //   cron: no terminal, o.args = {"MAINTAIN"}
//   o.mode = harness::LinkMode::Pty;         //   the sysop's console, o.args = {"CONFIG"}
//   o.program = harness::Program::Zr;        //   QEL_ZR (DOS rules) instead of QEL_ZR32
//
// Texts are looked for in UTF-8 ("─" for CP437 196).  wait_for_text looks at
// the screen as it stands; wait_for_seen also at screens the door cleared
// since (screen().first_screen_with / last_screen_with give them, colours
// included).  Set ZR_KEEP=1 to keep the game directories for a look.
#pragma once

#include "tests/harness/caller_screen.h"
#include "tests/harness/cp437_unicode.h"
#include "tests/harness/game_dir.h"
#include "tests/harness/scripted_caller.h"
#include "tests/harness/telnet_client.h"
