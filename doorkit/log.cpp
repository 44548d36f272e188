// The kit's log: one line per call, "> DD Mon HH:MM:SS QEL_ZR text", appended
// with a single write on a file opened for appending, so that the lines of
// several nodes sharing one log never interleave.
#include <cstdio>
#include <string>

#include "doorkit/door_kit.h"
#include "platform/platform.h"

namespace {

constexpr size_t kLogTextMax = 2000;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

void od_log_write(const char* text) {
  if (!od_control.logging_enabled || od_control.log_file.empty()) return;
  plat::LocalTime t = plat::local_time_now();
  int month = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "> %02d %s %02d:%02d:%02d ", t.day, kMonths[month], t.hour,
                t.minute, t.second);
  std::string line = stamp;
  line += od_control.log_program.empty() ? "DOOR" : od_control.log_program;
  line += ' ';
  // A text must stay one line: line ends and other control codes become blanks.
  std::string body = text ? text : "";
  if (body.size() > kLogTextMax) body.resize(kLogTextMax);
  for (char& c : body)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  line += body;
  line += '\n';
  plat::OpenError err = plat::OpenError::None;
  int fd = plat::open_file(od_control.log_file, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_APPEND,
                           plat::Share::DenyNone, &err);
  if (fd < 0) return;
  (void)plat::write_fd(fd, line.data(), line.size());
  plat::close_file(fd);
}
