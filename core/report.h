// A failure is told twice: in colour to whoever watches the screen (the
// caller, or the sysop at the console in a batch run), and as one plain line
// in the log, which is often shorter and names a file by its fixed name.
// The screen text is given whole, line end included: the reports have always
// ended some lines "\n\r" and others "\r\n", and each keeps its own.
#pragma once

#include <functional>
#include <string>

// Shows `screen_text` (colour codes are interpreted, as od_printf does) and
// writes `log_text` to the log.
void report_failure(const std::string& screen_text, const std::string& log_text);

// Where the lines of a job go: the console (colour codes interpreted as the
// kit's od_printf interprets them) and the node's log.  frame/ hands in the
// kit's two calls; a test may hand in its own, or none, to keep the lines.
// It counts the failures of the job: work left undone for a local reason
// (a full disk, a file that could not be written), which waits for the next
// run and ends a sysop's job with a non-zero exit code.
class Report {
 public:
  using Line = std::function<void(const std::string&)>;

  using Clear = std::function<void()>;

  Report() = default;
  Report(Line console, Line log, Clear clear = nullptr)
      : console_(std::move(console)), log_(std::move(log)), clear_(std::move(clear)) {}

  // The console alone.
  void say(const std::string& text) const;
  // The same, formatted as printf formats.
  void sayf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // The log alone.
  void note(const std::string& line) const;
  // A fresh console page, before a job's first lines.
  void clear_console() const;
  // Both, as report_failure tells them.
  void tell(const std::string& screen_text, const std::string& log_text) const;

  // A failure of the job: counted; what was left undone has been told.
  void count_failure() { ++failures_; }
  int failures() const { return failures_; }
  bool failed() const { return failures_ > 0; }

 private:
  Line console_;
  Line log_;
  Clear clear_;
  int failures_ = 0;
};
