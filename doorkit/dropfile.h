// The drop files a BBS writes for the door: who the caller is, how much time
// is left, what the terminal can show and how the caller is connected.
//
//   DOOR32.SYS (11 lines)        DOOR.SYS (52 lines; older writers stop at 31)
//    1 comm type 0/1/2            1 COMn: (COM0: local)    18 seconds left
//    2 socket/comm handle         4 node number            19 minutes left
//    6 real name  7 alias        10 real name              20 GR / NG / RIP
//    9 minutes left              35 sysop name             36 alias
//   10 emulation 0..4
//   11 node number
//
//   DORINFOn.DEF (13 lines)      the short DOOR.SYS of DoorWay (line 1 is no COM port)
//    1 BBS name                   1 name      4 minutes left
//    2, 3 sysop first/last        2 port (0 local)
//    4 COMn (COM0 or 0 local)     5 G or M graphics
//    7, 8 caller first/last
//   10 graphics (0 plain)
//   12 minutes left
//
// Every file comes from outside: lines may end in CR LF or LF, a Ctrl-Z may
// end the text, trailing lines may be missing, numbers may be junk or huge.
// A file that lacks what the door needs is refused with a reason; numbers
// that are merely out of range are clamped.
#pragma once

#include <string>
#include <vector>

namespace kit {

enum class DropFormat { Unknown, Door32, DoorSys, DoorWay, Dorinfo };

enum class CommType { Local, Serial, Socket };

struct DropInfo {
  DropFormat format = DropFormat::Unknown;
  CommType comm = CommType::Local;
  int socket_fd = -1;             // DOOR32.SYS line 2 when the comm type is 2
  std::string real_name;          // the caller's name at the BBS
  std::string alias;
  std::string system_name;        // empty when the file does not carry it
  std::string sysop_name;
  int node = 0;                   // 0 when the file does not say
  int seconds_left = 0;
  bool ansi = false, avatar = false, rip = false;
};

constexpr int DROP_MAX_SECONDS = 24 * 60 * 60;  // "unlimited" callers get a day
constexpr size_t DROP_MAX_BYTES = 64 * 1024;    // a real drop file is a few hundred bytes

// The lines of a drop file's text: cut at a Ctrl-Z, CR stripped, blanks
// trimmed, no empty element after the last line end.
std::vector<std::string> drop_file_lines(const std::string& text);

// Parses one format.  Returns false with a reason in *error when the file
// cannot be used.
bool parse_drop_file(DropFormat format, const std::string& text, DropInfo* info,
                     std::string* error);

// The format a file name stands for, without regard to letter case.
DropFormat drop_format_of_name(const std::string& file_name);
// The format the text looks like, for a file under another name.
DropFormat guess_drop_format(const std::string& text);

// The drop file in `dir` ("" or ending in "/"): DOOR32.SYS, DOOR.SYS,
// DORINFO<node>.DEF, DORINFO1.DEF, each found without regard to letter case.
// Empty when there is none.
std::string find_drop_file(const std::string& dir, int node);

// Finds (path is a file or a directory) and reads the drop file.
bool read_drop_file(const std::string& path_or_dir, int node, DropInfo* info,
                    std::string* used_path, std::string* error);

}  // namespace kit
