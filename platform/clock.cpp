// The clock texts and the monotonic clock, the same on every system (the
// local time itself comes from each system's layer).
#include <chrono>
#include <cstdio>

#include "platform/platform.h"

namespace plat {

std::string local_date_mmddyy() {
  LocalTime t = local_time_now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", t.month, t.day, t.year % 100);
  return buf;
}

std::string local_time_hhmmss() {
  LocalTime t = local_time_now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

int64_t monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace plat
