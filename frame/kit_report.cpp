/*
 * Ties a Report to the kit's print, log and clear-screen calls, passing finished text, never a
 * format.
 */
#include "frame/kit_report.h"

#include "doorkit/door_kit.h"

Report kit_report() {
  return Report([](const std::string& text) { od_disp_str(text.c_str()); },
                [](const std::string& line) { od_log_write(line.c_str()); }, [] { od_clr_scr(); });
}
