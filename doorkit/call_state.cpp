// The parts of a call that are the same on every link: pending keys, the
// time limit with its warnings, and inactivity.
#include "doorkit/call_state.h"

#include <algorithm>
#include <cstdio>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "platform/platform.h"

namespace kit {

namespace {

int64_t (*g_clock)() = nullptr;

// Warnings before the time limit, in minutes left.
constexpr int kTimeWarnings[] = {5, 2, 1};
constexpr int kTimeWarningCount = 3;

int64_t warning_at(const CallState& call, int index) {
  return call.end_ms - int64_t{kTimeWarnings[index]} * 60000;
}

// The last words of a call: where a warning's window may still stand, the
// notice takes its place instead of being printed into the screen under it.
void notice(CallState& call, const char* text) {
  call.in_notice = true;
  notice_show_last(text);
  call.in_notice = false;
}

// A warning the caller reads and plays on after: shown by the terminal side
// so that it leaves nothing over the game.
void warning(CallState& call, const char* text) {
  call.in_notice = true;
  notice_show(text);
  call.in_notice = false;
}

}  // namespace

int64_t call_clock_ms() { return g_clock ? g_clock() : plat::monotonic_ms(); }

void call_clock_install(int64_t (*clock)()) { g_clock = clock; }

int take_pending(CallState& call) {
  int c = call.pending.front();
  call.pending.pop_front();
  call.last_activity_ms = call_clock_ms();
  call.idle_warned = false;
  return c;
}

void note_output(CallState& call) {
  if (call.in_notice) return;
  call.last_activity_ms = call_clock_ms();
  call.idle_warned = false;
}

void start_call_timers(CallState& call, int seconds_left) {
  int64_t now = call_clock_ms();
  call.timers = true;
  call.end_ms = now + int64_t{seconds_left} * 1000;
  call.last_activity_ms = now;
  call.idle_warned = false;
  call.warnings_done = 0;
  // Only the warnings for more minutes than the call has (to the nearest
  // minute) are passed over: a call that starts with two minutes left gets
  // the two-minute warning at once.
  const int64_t minutes_left = (int64_t{seconds_left} + 30) / 60;
  while (call.warnings_done < kTimeWarningCount && kTimeWarnings[call.warnings_done] > minutes_left)
    ++call.warnings_done;
}

void check_call_timers(CallState& call, int64_t now) {
  if (!call.timers) return;
  if (now >= call.end_ms) {
    notice(call, "Your time is up.  Returning you to the BBS...");
    od_log_write("Time limit reached");
    od_exit(0);
  }
  int passed = -1;
  while (call.warnings_done < kTimeWarningCount && now >= warning_at(call, call.warnings_done))
    passed = call.warnings_done++;
  if (passed >= 0) {
    char text[80];
    int minutes = kTimeWarnings[passed];
    std::snprintf(text, sizeof text, "You have %d minute%s left.", minutes, minutes == 1 ? "" : "s");
    warning(call, text);
  }
  int limit = od_control.inactivity_seconds;
  if (limit <= 0) return;
  int64_t idle = now - call.last_activity_ms;
  if (idle >= int64_t{limit} * 1000) {
    notice(call, "No key pressed for too long.  Returning you to the BBS...");
    od_log_write("Inactivity timeout");
    od_exit(0);
  }
  if (limit > 60 && !call.idle_warned && idle >= int64_t{limit - 60} * 1000) {
    call.idle_warned = true;
    warning(call, "Are you still there?  Press a key within a minute to stay in the game.");
  }
}

int64_t next_call_timer_ms(const CallState& call, int64_t now) {
  if (!call.timers) return -1;
  int64_t next = call.end_ms;
  if (call.warnings_done < kTimeWarningCount) next = std::min(next, warning_at(call, call.warnings_done));
  int limit = od_control.inactivity_seconds;
  if (limit > 0) {
    int64_t at = call.last_activity_ms + int64_t{limit} * 1000;
    if (limit > 60 && !call.idle_warned) at -= 60000;
    next = std::min(next, at);
  }
  return std::max<int64_t>(0, next - now);
}

const char* call_over(const CallState& call, int64_t now) {
  if (!call.timers) return nullptr;
  if (now >= call.end_ms) return "Time limit reached";
  int limit = od_control.inactivity_seconds;
  if (limit > 0 && now - call.last_activity_ms >= int64_t{limit} * 1000) return "Inactivity timeout";
  return nullptr;
}

int64_t call_over_in_ms(const CallState& call, int64_t now) {
  if (!call.timers) return -1;
  int64_t at = call.end_ms;
  int limit = od_control.inactivity_seconds;
  if (limit > 0) at = std::min(at, call.last_activity_ms + int64_t{limit} * 1000);
  return std::max<int64_t>(0, at - now);
}

}  // namespace kit
