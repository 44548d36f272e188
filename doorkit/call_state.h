// What every link keeps of a call, whatever carries it (a POSIX descriptor,
// a Windows handle or socket): the keys received and not yet taken, and the
// clocks of the time limit and of the caller's inactivity.  Each link's state
// extends CallState.
#pragma once

#include <cstdint>
#include <deque>

namespace kit {

struct CallState {
  std::deque<unsigned char> pending;  // keys received, not yet taken
  bool timers = false;
  int64_t end_ms = 0;     // the time limit, on the monotonic clock
  int warnings_done = 0;  // of the warnings at 5, 2 and 1 minutes left
  // The caller's last key or the game's last output: the caller is idle only
  // from the moment there is something to answer (a long maintenance run
  // before the first prompt is not the caller's idleness).
  int64_t last_activity_ms = 0;
  bool idle_warned = false;
  bool in_notice = false;  // the kit's own warnings do not count as activity
};

// The monotonic clock of a call's timers and of its output's stall, in
// milliseconds: the platform's, or the one a test put in its place
// (nullptr puts the platform's back).
int64_t call_clock_ms();
void call_clock_install(int64_t (*clock)());

// The next pending key; the caller is active again.
int take_pending(CallState& call);
// The game sent something: the caller has something to answer from now on.
void note_output(CallState& call);
// Starts the time limit `seconds_left` from now; the warnings for more
// minutes than are left are not given, the one due now comes at once.
void start_call_timers(CallState& call, int seconds_left);
// Gives the warnings due by `now`, and ends the call (od_exit) when its time
// is up or the caller has been idle too long.
void check_call_timers(CallState& call, int64_t now);
// Milliseconds from `now` until the next timer event, or -1 when there is none.
int64_t next_call_timer_ms(const CallState& call, int64_t now);
// What ends the call by `now` while its output cannot go (no warning can
// reach the caller then): the time limit or inactivity, as its log line;
// nullptr when neither has come.
const char* call_over(const CallState& call, int64_t now);
// Milliseconds from `now` until call_over says so, or -1 for never.
int64_t call_over_in_ms(const CallState& call, int64_t now);

}  // namespace kit
