// Named screens: the sysop's own display files in the game directory come
// first, then the art library of the same form; the best form the caller's
// terminal shows is tried first and plain text always last.  Names are found
// without regard to letter case, since sysops unpack art on any system.
#include "screens/screen_files.h"

#include <cstring>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/report.h"
#include "platform/platform.h"
#include "core/shared_file.h"
#include "core/text.h"
#include "screens/art_library.h"

namespace {

// "%s%s.RIP" and friends, found in any letter case.
bool send_display_file(const char* name, const char* extension) {
  std::string path = plat::find_file_nocase(game_dir, std::string(name) + "." + extension);
  if (!plat::is_regular_file(path)) return false;
  return od_send_file(path.c_str());
}

// "%s%4.4sANS.ART": the first four characters of the program's file name.
std::string art_library_name(const char* form) {
  std::string prefix(game_identity.exe_name, strnlen(game_identity.exe_name, 4));
  return prefix + form + ".ART";
}

void report_damaged_library(const std::string& library, const std::string& why) {
  report_failure(formatted("`bright red`The art library %s is damaged: %s.\n\r", library.c_str(), why.c_str()),
                 "Damaged art library " + library + ": " + why);
}

}  // namespace

int show_screen(const OdTerminal& terminal, const char* name) {
  int shown = 0;
  if (terminal.rip) {
    shown = send_display_file(name, "RIP") ? 1 : show_art_screen(name, "RIP");
  }
  if (!shown && terminal.ansi) {
    shown = send_display_file(name, "ANS") ? 1 : show_art_screen(name, "ANS");
  }
  if (!shown) {
    shown = send_display_file(name, "ASC") ? 1 : show_art_screen(name, "ASC");
  }
  return shown;
}

int show_art_screen(const char* name, const char* form) {
  std::string library = art_library_name(form);
  std::string path = plat::find_file_nocase(game_dir, library);
  if (!plat::is_regular_file(path)) return 0;
  char mode[] = "rt";
  std::FILE* file = open_stream_retry(path, mode, plat::Share::DenyWrite);
  if (!file) return 0;

  std::vector<std::string> lines;
  std::string why;
  art::ArtFind found = art::find_art_section(file, name, &lines, &why);
  std::fclose(file);
  if (found == art::ArtFind::Damaged) report_damaged_library(library, why);
  if (found != art::ArtFind::Found) return 0;

  bool ascii = strcmp(form, "ASC") == 0;
  for (const auto& line : lines) {
    od_disp_emu(line.c_str(), true);
    if (ascii) od_disp_str("\r\n");
    if (od_get_key(false) != 0) break;
  }
  return 1;
}
