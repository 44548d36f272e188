// Display files.  A name with an extension is that file; without one the
// terminal chooses, falling back down the list when a file is missing:
//   .RIP (RIP on), .AVT (AVATAR on), .ANS (ANSI on), .ASC (always).
// Names are found without regard to letter case.  The content is sent raw
// (through the screen model; plain terminals get it without escape
// sequences) up to the first ^Z, the old end-of-file mark behind which
// drawing programs keep their SAUCE notes.  Files are read in pieces, and at
// most MAX_DISPLAY_FILE bytes of one file are shown.
#include <string>
#include <vector>

#include "doorkit/door_kit.h"
#include "doorkit/output.h"
#include "platform/platform.h"

namespace {

constexpr long MAX_DISPLAY_FILE = 4L * 1024 * 1024;
constexpr char END_OF_FILE = 0x1A;

// The path of the display file `base` + `extension` in `dir`, or "".
std::string display_file_path(const std::string& dir, const std::string& name) {
  std::string path = plat::find_file_nocase(dir, name);
  return plat::is_regular_file(path) ? path : std::string();
}

bool show_display_file(const std::string& path) {
  plat::OpenError error = plat::OpenError::None;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &error);
  if (fd < 0) return false;
  std::vector<char> buffer(8192);
  long total = 0;
  for (;;) {
    long n = plat::read_fd(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    if (total + n > MAX_DISPLAY_FILE) n = MAX_DISPLAY_FILE - total;
    long end = 0;
    while (end < n && buffer[static_cast<size_t>(end)] != END_OF_FILE) ++end;
    kit::display_bytes(buffer.data(), static_cast<size_t>(end));
    total += n;
    if (end < n || total >= MAX_DISPLAY_FILE) break;
  }
  plat::close_file(fd);
  return true;
}

}  // namespace

bool od_send_file(const char* name) {
  if (!name || !*name) return false;
  std::string full = name;
  size_t slash = full.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
  if (base.empty()) return false;

  std::vector<std::string> names;
  if (base.find('.') != std::string::npos) {
    names.push_back(base);
  } else {
    if (od_control.user_rip) names.push_back(base + ".RIP");
    if (od_control.user_avatar) names.push_back(base + ".AVT");
    if (od_control.user_ansi) names.push_back(base + ".ANS");
    names.push_back(base + ".ASC");
  }
  for (const std::string& n : names) {
    std::string path = display_file_path(dir, n);
    if (!path.empty() && show_display_file(path)) return true;
  }
  return false;
}
