// A failure is told twice: in colour to whoever watches the screen (the
// caller, or the sysop at the console in a batch run), and as one plain line
// in the log, which is often shorter and names a file by its fixed name.
// The screen text is given whole, line end included: the reports have always
// ended some lines "\n\r" and others "\r\n", and each keeps its own.
#pragma once

#include <string>

// Shows `screen_text` (colour codes are interpreted, as od_printf does) and
// writes `log_text` to the log.
void report_failure(const std::string& screen_text, const std::string& log_text);
