/*
 * Sends one text to the screen, then another to the log; od_disp_str takes no format, so per cent
 * signs stay text.
 */
#include "core/report.h"

#include "doorkit/door_kit.h"

void report_failure(const std::string& screen_text, const std::string& log_text) {
  od_disp_str(screen_text.c_str());
  od_log_write(log_text.c_str());
}
