// Start and end of the door kit: the control block, the command line, od_init
// (configuration file, drop file, link) and od_exit.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doorkit/config_reader.h"
#include "doorkit/door_kit.h"
#include "doorkit/dropfile.h"
#include "doorkit/input.h"
#include "doorkit/kit_internal.h"
#include "doorkit/notice.h"
#include "doorkit/output.h"
#include "doorkit/status.h"
#include "platform/platform.h"

OdControl od_control;

namespace {

bool g_in_exit = false;
int g_exit_code = 0;

void copy_text(char* field, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A small decimal number of the command line or the configuration file;
// false for anything else.
bool small_number(const std::string& s, int limit, int* value) {
  if (!all_digits(s) || s.size() > 9) return false;
  long v = std::strtol(s.c_str(), nullptr, 10);
  if (v > limit) return false;
  *value = static_cast<int>(v);
  return true;
}

[[noreturn]] void print_options() {
  if (!od_control.program_name.empty()) std::printf("%s\n", od_control.program_name.c_str());
  if (!od_control.version_text.empty()) std::printf("%s\n", od_control.version_text.c_str());
  if (!od_control.program_name.empty() || !od_control.version_text.empty()) std::printf("\n");
  std::printf(
      "Door options:\n"
      "  -N x     node number\n"
      "  -L       local mode: play at this console, no drop file\n"
      "  -D path  the drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF) or its directory\n"
      "  -H fd    the caller's socket, inherited from the BBS\n"
      "  -U       send UTF-8 to the caller instead of code page 437\n"
      "  -?       this list\n");
  std::fflush(stdout);
  std::exit(1);
}

void parse_words(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "/?" || w == "-?") print_options();
    if (w.size() < 2 || (w[0] != '-' && w[0] != '/')) continue;
    // A "/" word may be a path (/bbs/node1/DOOR.SYS): it is an option only
    // when nothing but digits follows the letter.
    const bool slash = w[0] == '/';
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(w[1])));
    const std::string rest = w.substr(2);
    const bool has_next = i + 1 < words.size();
    switch (letter) {
      case 'N':
      case 'H': {
        if (slash && !rest.empty() && !all_digits(rest)) break;
        std::string number = rest;
        if (number.empty() && has_next && all_digits(words[i + 1])) number = words[++i];
        int value = 0;
        if (!small_number(number, letter == 'N' ? 9999 : 1 << 20, &value)) break;
        if (letter == 'N') {
          od_control.node = value;
          kit::node_from_command_line = true;
        } else {
          od_control.socket_fd = value;
        }
        break;
      }
      case 'L':
        if (rest.empty()) od_control.local_mode = true;
        break;
      case 'D':
        if (slash && !rest.empty()) break;
        if (!rest.empty()) od_control.drop_path = rest;
        else if (has_next) od_control.drop_path = words[++i];
        break;
      case 'U':
        if (rest.empty() || strcasecmp(rest.c_str(), "TF8") == 0) od_control.utf8 = true;
        break;
      default:
        break;
    }
  }
}

// BBSDir may be written the DOS way; here a directory ends in "/".
std::string directory_value(const std::string& value) {
  std::string dir = value;
  for (char& c : dir)
    if (c == '\\') c = '/';
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

void kit_keyword(const kit::ConfigLine& line) {
  const std::string& k = line.keyword;
  if (k == "SYSOPNAME") copy_text(od_control.sysop_name, sizeof od_control.sysop_name, line.value);
  else if (k == "SYSTEMNAME") copy_text(od_control.system_name, sizeof od_control.system_name, line.value);
  else if (k == "BBSDIR") od_control.bbs_dir = directory_value(line.value);
  else if (k == "DISABLELOGGING") od_control.logging_enabled = false;
  else if (k == "INACTIVITYTIMEOUT") {
    int seconds = 0;
    if (small_number(line.value, 24 * 60 * 60, &seconds)) od_control.inactivity_seconds = seconds;
  } else if (k == "OUTPUTTIMEOUT") {
    int seconds = 0;
    if (small_number(line.value, 24 * 60 * 60, &seconds) && seconds > 0) od_control.output_timeout_seconds = seconds;
  } else if (k == "UTF8") {
    int yes = kit::config_yes_no(line.value);
    if (yes >= 0) od_control.utf8 = yes == 1;
  }
}

void read_configuration() {
  kit::read_config_file(od_control.config_file, [](const kit::ConfigLine& line) {
    kit_keyword(line);
    if (od_control.config_key_handler)
      od_control.config_key_handler(line.keyword.c_str(), line.value.c_str());
  });
}

// Without a usable drop file the door cannot know its caller; it says so
// and ends rather than guess (a silent fall-back to local mode would leave
// the caller at a dead screen).
[[noreturn]] void refuse_to_start(const std::string& why) {
  std::string text = "Cannot start the door: " + why;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  od_log_write(text.c_str());
  std::exit(1);
}

void take_drop_info(const kit::DropInfo& info) {
  const std::string& name = info.real_name.empty() ? info.alias : info.real_name;
  copy_text(od_control.user_name, sizeof od_control.user_name, name);
  copy_text(od_control.user_handle, sizeof od_control.user_handle,
            info.alias.empty() ? info.real_name : info.alias);
  if (!info.system_name.empty())
    copy_text(od_control.system_name, sizeof od_control.system_name, info.system_name);
  if (!info.sysop_name.empty())
    copy_text(od_control.sysop_name, sizeof od_control.sysop_name, info.sysop_name);
  if (!kit::node_from_command_line && info.node > 0) od_control.node = info.node;
  od_control.user_timelimit = info.seconds_left / 60;
  od_control.user_ansi = info.ansi;
  od_control.user_avatar = info.avatar;
  od_control.user_rip = info.rip;
  // A drop file always brings a caller from the BBS, even one that says
  // "local" (comm type 0, COM0): the name is the BBS's and the caller sits on
  // standard I/O.  Only -L is the sysop at this console, asked for a name.
  od_control.local_mode = false;
}

// Socket when one is named (-H first, then DOOR32.SYS) and it really is an
// open socket; otherwise the caller is on standard input and output.
OdLink remote_link(const kit::DropInfo& info) {
  int fd = od_control.socket_fd >= 0 ? od_control.socket_fd : info.socket_fd;
  if (kit::socket_usable(fd)) {
    od_control.socket_fd = fd;
    return OdLink::Socket;
  }
  if (fd >= 0 || info.comm == kit::CommType::Socket) {
    std::string text = "Socket handle " + std::to_string(fd) + " is not an open socket; using standard I/O";
    od_log_write(text.c_str());
  }
  od_control.socket_fd = -1;
  return OdLink::Stdio;
}

// -D names the file or its directory; without it the BBSDir of the
// configuration file is searched, then the working directory (a stale BBSDir
// must not stop a door the BBS started in its node directory).
bool find_and_read_drop_file(kit::DropInfo* info, std::string* error) {
  std::string used;
  if (!od_control.drop_path.empty())
    return kit::read_drop_file(od_control.drop_path, od_control.node, info, &used, error);
  if (!od_control.bbs_dir.empty() && !kit::find_drop_file(od_control.bbs_dir, od_control.node).empty())
    return kit::read_drop_file(od_control.bbs_dir, od_control.node, info, &used, error);
  if (kit::read_drop_file("", od_control.node, info, &used, error)) return true;
  if (!od_control.bbs_dir.empty() && used.empty())
    *error = "no DOOR32.SYS, DOOR.SYS or DORINFO file in " + od_control.bbs_dir + " or ./";
  return false;
}

}  // namespace

bool kit::exit_in_progress() { return g_in_exit; }

void od_parse_cmd_line(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i)
    if (argv[i]) words.emplace_back(argv[i]);
  parse_words(words);
}

void od_parse_cmd_line(const char* command_line) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = command_line ? command_line : ""; ; ++p) {
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  parse_words(words);
}

void od_init() {
  read_configuration();
  // A link put in place of the caller's has no drop file and nothing to open.
  if (kit::link_override()) return;

  const bool local = od_control.force_local || od_control.local_mode;
  int seconds_left = od_control.user_timelimit * 60;
  OdLink link = OdLink::Local;
  if (local) {
    od_control.local_mode = true;
    od_control.user_ansi = plat::is_terminal(1);
  } else {
    kit::DropInfo info;
    std::string error;
    if (!find_and_read_drop_file(&info, &error)) refuse_to_start(error);
    take_drop_info(info);
    seconds_left = info.seconds_left;
    link = remote_link(info);
  }
  od_control.link = link;
  kit::output_flush();  // what was said before the link opened goes where it went
  kit::link_install_signals();
  kit::link_open();
  kit::terminal_reset();
  // Keys typed before the door's first screen (the Enter after a BBS's menu
  // choice, a key pressed while the door started) answer nothing of it.
  if (!od_control.force_local) {
    kit::link_drop_typed_ahead();
    kit::input_reset();
  }
  if (!local) kit::link_start_timers(seconds_left);
  kit::statusline_begin();
}

namespace {

[[noreturn]] void finish(int code) {
  kit::statusline_end();
  kit::output_flush();
  if (od_control.clear_on_exit && od_control.link == OdLink::Local) kit::link_clear_local_screen();
  kit::link_close();
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace

void od_exit(int code, bool hang_up) {
  (void)hang_up;  // the BBS, not the door, ends the call
  if (const kit::LinkOverride* link = kit::link_override()) {
    kit::output_flush();
    link->exit(code);
  }
  // A second od_exit while the exit routine runs (its output met a lost
  // link, say) just finishes with the first code.
  if (g_in_exit) finish(g_exit_code);
  g_in_exit = true;
  g_exit_code = code;
  kit::link_stop_timers();
  if (od_control.before_exit) od_control.before_exit();
  finish(code);
}

namespace kit {
void terminal_reset() {
  output_reset();
  input_reset();
  notice_reset();
  statusline_reset();
}
}  // namespace kit
