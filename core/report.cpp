/*
 * Passes each text to the door kit's screen and log, or to whichever callbacks a Report was given,
 * and drops it where a callback is empty.
 */
#include "core/report.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "doorkit/door_kit.h"

void report_failure(const std::string& screen_text, const std::string& log_text) {
  od_disp_str(screen_text.c_str());
  od_log_write(log_text.c_str());
}

void Report::say(const std::string& text) const {
  if (console_) console_(text);
}

void Report::sayf(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  // Measuring the text uses up an argument list, so the first vsnprintf gets a copy and the second
  // the original.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative length means the format failed, and nothing is shown.
  if (n >= 0) {
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    say(std::string(text.data(), static_cast<size_t>(n)));
  }
  va_end(args);
}

void Report::note(const std::string& line) const {
  if (log_) log_(line);
}

void Report::clear_console() const {
  if (clear_) clear_();
}

void Report::tell(const std::string& screen_text, const std::string& log_text) const {
  say(screen_text);
  note(log_text);
}
