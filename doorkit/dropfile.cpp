/*
 * Turns the drop file a BBS leaves for a door into a DropInfo. read_drop_file locates and loads
 * the file, takes the format from its name or else from its content, and passes the text to
 * parse_drop_file, which resets the DropInfo, splits the text and runs the parser for that format.
 * The parsers address lines by number from 1, so each first checks that the lines it must have are
 * there; later ones are optional. On failure the functions return false with a message, and the
 * DropInfo may be partly filled.
 */
#include "doorkit/dropfile.h"

#include <strings.h>

#include <cctype>
#include <climits>

#include "platform/platform.h"

namespace kit {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Names are shown to everyone and written into records: control codes
// (an escape sequence in a name, say) are dropped.
std::string clean_name(const std::string& s) {
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    // Read as unsigned, bytes from 128 up pass this test, so accented letters in a name survive.
    if (u >= 32 && u != 127) out += c;
  }
  return trim(out);
}

// The leading decimal number of `s` (an optional sign, then digits), with
// overflow saturated.  False when there are no digits.
bool leading_number(const std::string& s, long* value) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = (s[i++] == '-');
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  long v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    // Once v reaches LONG_MAX / 100 further digits are skipped, so the product cannot overflow and
    // negating v is possible too. The result stays huge but is no longer the exact number.
    if (v < LONG_MAX / 100) v = v * 10 + (s[i] - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// Line numbers count from 1. A number outside the file yields a static empty string, so the
// returned reference stays valid and optional lines need no test of their own.
const std::string& line(const std::vector<std::string>& lines, size_t number) {
  static const std::string empty;
  return number >= 1 && number <= lines.size() ? lines[number - 1] : empty;
}

// Time left, clamped: a negative or huge value is what BBSs write for
// callers without a limit.
int clamp_seconds(long seconds) {
  if (seconds < 0 || seconds > DROP_MAX_SECONDS) return DROP_MAX_SECONDS;
  // Zero also lands here and becomes a full minute, whereas -1 has already become DROP_MAX_SECONDS
  // above.
  if (seconds < 60) return 60;
  return static_cast<int>(seconds);
}

// A number outside 0 to 9999 becomes 0, the value read_drop_file takes as no node known.
int clamp_node(long node) { return node >= 0 && node <= 9999 ? static_cast<int>(node) : 0; }

// Stores a line of minutes as seconds, so 45 becomes 2700 if DROP_MAX_SECONDS allows it. A line
// without a leading number fails the whole file.
bool minutes_line(const std::vector<std::string>& lines, size_t number, DropInfo* info,
                  std::string* error) {
  long minutes = 0;
  if (!leading_number(line(lines, number), &minutes)) {
    *error = "line " + std::to_string(number) + " (minutes left) is not a number";
    return false;
  }
  // Any negative count means no limit; checked before the product, which
  // could not hold a huge negative count.
  info->seconds_left = clamp_seconds(minutes < 0 || minutes > DROP_MAX_SECONDS ? -1 : minutes * 60);
  return true;
}

bool too_short(const std::vector<std::string>& lines, size_t needed, std::string* error) {
  if (lines.size() >= needed) return false;
  *error = "only " + std::to_string(lines.size()) + " lines, at least " + std::to_string(needed) +
           " needed";
  return true;
}

// "COM0:", "COM0", "0" and an empty port mean the caller sits at the console.
bool port_is_local(const std::string& port) {
  // COM0: is cut to 0: and then to 0, which is local; COM2: leaves 2, which is not. A word with no
  // leading number is not local either.
  std::string p = port;
  if (p.size() >= 3 && strncasecmp(p.c_str(), "COM", 3) == 0) p = p.substr(3);
  if (!p.empty() && p.back() == ':') p.pop_back();
  long n = 0;
  return p.empty() || (leading_number(p, &n) && n == 0);
}

bool parse_door32(const std::vector<std::string>& lines, DropInfo* info, std::string* error) {
  if (too_short(lines, 10, error)) return false;
  long comm = 0;
  if (!leading_number(line(lines, 1), &comm) || comm < 0) {
    *error = "line 1 (comm type) is not 0, 1 or 2";
    return false;
  }
  info->comm = comm == 0 ? CommType::Local : comm == 2 ? CommType::Socket : CommType::Serial;
  long handle = -1;
  // A handle that is missing, negative or above INT_MAX leaves socket_fd at its default without
  // failing the parse.
  if (info->comm == CommType::Socket && leading_number(line(lines, 2), &handle) && handle >= 0 &&
      handle <= INT_MAX)
    info->socket_fd = static_cast<int>(handle);
  info->real_name = clean_name(line(lines, 6));
  info->alias = clean_name(line(lines, 7));
  if (!minutes_line(lines, 9, info, error)) return false;
  long emulation = 0;
  if (!leading_number(line(lines, 10), &emulation)) emulation = 0;
  // Emulation 3 sets both ansi and rip, while 2 sets avatar alone. An unreadable line counts as 0
  // and sets none of them.
  info->ansi = emulation == 1 || emulation == 3 || emulation == 4;
  info->avatar = emulation == 2;
  info->rip = emulation == 3;
  long node = 0;
  if (leading_number(line(lines, 11), &node)) info->node = clamp_node(node);
  return true;
}

bool parse_door_sys(const std::vector<std::string>& lines, DropInfo* info, std::string* error) {
  if (too_short(lines, 20, error)) return false;
  info->comm = port_is_local(line(lines, 1)) ? CommType::Local : CommType::Serial;
  long node = 0;
  if (leading_number(line(lines, 4), &node)) info->node = clamp_node(node);
  info->real_name = clean_name(line(lines, 10));
  long seconds = 0;
  if (leading_number(line(lines, 18), &seconds) && seconds > 0) {
    info->seconds_left = clamp_seconds(seconds);
  } else if (!minutes_line(lines, 19, info, error)) {
    return false;
  }
  const std::string& graphics = line(lines, 20);
  info->rip = strncasecmp(graphics.c_str(), "RIP", 3) == 0;
  info->ansi = info->rip || strncasecmp(graphics.c_str(), "GR", 2) == 0;
  // These lines lie beyond the 20 required, so a shorter file simply gives empty names here.
  info->sysop_name = clean_name(line(lines, 35));
  info->alias = clean_name(line(lines, 36));
  return true;
}

bool parse_doorway(const std::vector<std::string>& lines, DropInfo* info, std::string* error) {
  if (too_short(lines, 5, error)) return false;
  info->real_name = clean_name(line(lines, 1));
  info->comm = port_is_local(line(lines, 2)) ? CommType::Local : CommType::Serial;
  if (!minutes_line(lines, 4, info, error)) return false;
  // On an empty line c_str()[0] is the terminating zero, so the test is valid and gives no ANSI.
  info->ansi = toupper(static_cast<unsigned char>(line(lines, 5).c_str()[0])) == 'G';
  return true;
}

bool parse_dorinfo(const std::vector<std::string>& lines, DropInfo* info, std::string* error) {
  if (too_short(lines, 12, error)) return false;
  info->system_name = clean_name(line(lines, 1));
  // The names are joined before cleaning, so the joining blank is trimmed off again when either
  // half is empty.
  info->sysop_name = clean_name(line(lines, 2) + " " + line(lines, 3));
  info->comm = port_is_local(line(lines, 4)) ? CommType::Local : CommType::Serial;
  std::string last = line(lines, 8);
  if (strcasecmp(last.c_str(), "NLN") == 0) last.clear();  // "no last name" of one-word aliases
  info->real_name = clean_name(line(lines, 7) + " " + last);
  long graphics = 0;
  info->ansi = leading_number(line(lines, 10), &graphics) && graphics != 0;
  return minutes_line(lines, 12, info, error);
}

}  // namespace

std::vector<std::string> drop_file_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t end = text.find('\x1a');
  if (end == std::string::npos) end = text.size();
  size_t start = 0;
  // Blank lines are kept because the parsers count on line positions: "a\n\nb" gives three lines.
  // A final newline adds no extra empty line, so "a\n" gives one.
  while (start < end) {
    size_t nl = text.find('\n', start);
    // A newline found after the Ctrl-Z is pulled back to it, so nothing behind the mark gets in.
    if (nl == std::string::npos || nl > end) nl = end;
    std::string one = text.substr(start, nl - start);
    if (!one.empty() && one.back() == '\r') one.pop_back();
    lines.push_back(trim(one));
    start = nl + 1;
  }
  return lines;
}

bool parse_drop_file(DropFormat format, const std::string& text, DropInfo* info,
                     std::string* error) {
  *info = DropInfo{};
  info->format = format;
  std::vector<std::string> lines = drop_file_lines(text);
  bool ok = false;
  switch (format) {
    case DropFormat::Door32: ok = parse_door32(lines, info, error); break;
    case DropFormat::DoorSys:
      if (strncasecmp(line(lines, 1).c_str(), "COM", 3) != 0 && guess_drop_format(text) == DropFormat::DoorWay) {
        info->format = DropFormat::DoorWay;
        ok = parse_doorway(lines, info, error);
      } else {
        ok = parse_door_sys(lines, info, error);
      }
      break;
    case DropFormat::DoorWay: ok = parse_doorway(lines, info, error); break;
    case DropFormat::Dorinfo: ok = parse_dorinfo(lines, info, error); break;
    case DropFormat::Unknown: *error = "not a drop file this door knows"; break;
  }
  if (!ok) return false;
  // One name is enough; a file is refused only when both are empty after cleaning.
  if (info->real_name.empty() && info->alias.empty()) {
    *error = "no caller name in the file";
    return false;
  }
  return true;
}

DropFormat drop_format_of_name(const std::string& file_name) {
  size_t slash = file_name.rfind('/');
  std::string name = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  if (strcasecmp(name.c_str(), "DOOR32.SYS") == 0) return DropFormat::Door32;
  if (strcasecmp(name.c_str(), "DOOR.SYS") == 0) return DropFormat::DoorSys;
  // Seven letters, one character for the node and four for .DEF make 12. The size test comes
  // first, so reading from offset 8 stays inside the string.
  if (name.size() == 12 && strncasecmp(name.c_str(), "DORINFO", 7) == 0 &&
      strcasecmp(name.c_str() + 8, ".DEF") == 0)
    return DropFormat::Dorinfo;
  return DropFormat::Unknown;
}

DropFormat guess_drop_format(const std::string& text) {
  std::vector<std::string> lines = drop_file_lines(text);
  const std::string& first = line(lines, 1);
  long n = 0;
  if (strncasecmp(first.c_str(), "COM", 3) == 0 && lines.size() >= 20) return DropFormat::DoorSys;
  const std::string& port = line(lines, 4);
  if (lines.size() >= 12 && (strncasecmp(port.c_str(), "COM", 3) == 0 || port == "0"))
    return DropFormat::Dorinfo;
  if (first.size() == 1 && leading_number(first, &n) && n >= 0 && n <= 2 && lines.size() >= 10)
    return DropFormat::Door32;
  if (lines.size() >= 5 && leading_number(line(lines, 2), &n) && leading_number(line(lines, 4), &n))
    return DropFormat::DoorWay;
  return DropFormat::Unknown;
}

namespace {

// The DORINFO name of a node: 1..9 as digits, 10 as 0, 11..36 as A..Z.
std::string dorinfo_name(int node) {
  // The starting value serves node numbers outside 1 to 36, which therefore get DORINFO1.DEF. Node
  // 12 gives 'A' + 1, so DORINFOB.DEF.
  char c = '1';
  if (node >= 1 && node <= 9) c = static_cast<char>('0' + node);
  else if (node == 10) c = '0';
  else if (node >= 11 && node <= 36) c = static_cast<char>('A' + node - 11);
  return std::string("DORINFO") + c + ".DEF";
}

}  // namespace

// The order of the names is the order of preference, with the node's own DORINFO file ahead of the
// general DORINFO1.DEF. Returns an empty string when none is found.
std::string find_drop_file(const std::string& dir, int node) {
  std::vector<std::string> names = {"DOOR32.SYS", "DOOR.SYS"};
  if (node > 0) names.push_back(dorinfo_name(node));
  names.push_back("DORINFO1.DEF");
  for (const std::string& name : names) {
    std::string path = plat::find_file_nocase(dir, name);
    if (plat::is_regular_file(path) || (plat::file_exists(path) && !plat::is_directory(path)))
      return path;
  }
  return "";
}

namespace {

bool read_text(const std::string& path, std::string* text) {
  plat::OpenError err = plat::OpenError::None;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &err);
  if (fd < 0) return false;
  text->assign(DROP_MAX_BYTES, '\0');
  size_t got = 0;
  // One read may deliver less than asked for, so reading goes on until the buffer is full or
  // nothing more comes. Bytes past DROP_MAX_BYTES are never read.
  while (got < DROP_MAX_BYTES) {
    long n = plat::read_fd(fd, text->data() + got, DROP_MAX_BYTES - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  plat::close_file(fd);
  text->resize(got);
  return true;
}

}  // namespace

bool read_drop_file(const std::string& path_or_dir, int node, DropInfo* info,
                    std::string* used_path, std::string* error) {
  std::string path = path_or_dir;
  // An empty path stands for the current directory, so it is searched like a directory and dir
  // stays empty, without a slash that would point at the root.
  if (path.empty() || plat::is_directory(path)) {
    std::string dir = path;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    path = find_drop_file(dir, node);
    if (path.empty()) {
      *error = "no DOOR32.SYS, DOOR.SYS or DORINFO file in " + (dir.empty() ? "./" : dir);
      return false;
    }
  }
  *used_path = path;
  std::string text;
  if (!read_text(path, &text)) {
    *error = "cannot read " + path;
    return false;
  }
  DropFormat format = drop_format_of_name(path);
  // A known file name decides the format; the content is examined only when the name says nothing.
  if (format == DropFormat::Unknown) format = guess_drop_format(text);
  if (!parse_drop_file(format, text, info, error)) {
    *error = path + ": " + *error;
    return false;
  }
  // The DORINFO parser sets no node, so it is taken from the file name, the reverse of
  // dorinfo_name: DORINFOB.DEF gives 11 + 1 = 12. The format test guarantees a name of 12
  // characters, so index 7 exists.
  if (drop_format_of_name(path) == DropFormat::Dorinfo && info->node == 0) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char c = static_cast<char>(toupper(static_cast<unsigned char>(name[7])));
    if (c >= '1' && c <= '9') info->node = c - '0';
    else if (c == '0') info->node = 10;
    else if (c >= 'A' && c <= 'Z') info->node = 11 + (c - 'A');
  }
  return true;
}

}  // namespace kit
