// The sysop's view of a call in the log: one line when the caller comes in,
// one when the caller leaves (the game lines come from the board).
#pragma once

// "<handle> (<name>) entered on node N, M minutes left", and the clock of
// the call starts.
void log_call_start();
// "<handle> left node N after M minutes"; nothing when no caller came in.
void log_call_end();
// No call has started.
void call_log_reset();
