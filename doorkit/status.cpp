// The sysop's status line.  It belongs to the local console only and is never
// sent to a remote caller; the kit keeps its mode and text, and a local
// screen that wants to show it asks for the text.
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"

namespace {
int g_status_mode = STATUS_NORMAL;
}  // namespace

void od_set_statusline(int mode) {
  g_status_mode = mode;
  if (mode == STATUS_NONE) od_control.statusline_enabled = false;
}

namespace kit {

int statusline_mode() { return g_status_mode; }

std::string statusline_text() {
  if (!od_control.statusline_enabled || g_status_mode == STATUS_NONE) return "";
  if (g_status_mode == STATUS_HELP) return od_control.statusline_help;
  std::string text = od_control.user_name;
  text += "  Node " + std::to_string(od_control.node);
  text += od_control.user_ansi ? "  ANSI" : "  ASCII";
  return text;
}

}  // namespace kit
