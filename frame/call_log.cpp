/*
 * Writes the log lines for a caller's arrival and departure; the start time kept between them
 * gives the minutes and tells whether a call is open.
 */
#include "frame/call_log.h"

#include <cstdint>
#include <string>

#include "core/text.h"
#include "doorkit/door_kit.h"
#include "frame/login.h"
#include "platform/platform.h"

namespace {

int64_t call_started_ms = -1;

std::string caller_handle() { return printable_text(caller_record.handle, sizeof caller_record.handle); }

}  // namespace

void call_log_reset() { call_started_ms = -1; }

void log_call_start() {
  call_started_ms = plat::monotonic_ms();
  std::string line = caller_handle() + " (" + printable_text(od_control.user_name) + ") entered on node " +
                     std::to_string(od_control.node) + ", " + std::to_string(od_control.user_timelimit) +
                     " minutes left";
  od_log_write(line.c_str());
}

void log_call_end() {
  if (call_started_ms < 0) return;
  // Half a minute is added to round to the nearest: 89999 ms gives 1, 90000 ms gives 2, and under
  // 30 seconds gives 0.
  int64_t minutes = (plat::monotonic_ms() - call_started_ms + 30000) / 60000;
  // A repeated end then writes nothing.
  call_started_ms = -1;
  std::string line = caller_handle() + " left node " + std::to_string(od_control.node) + " after " +
                     std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  od_log_write(line.c_str());
}
