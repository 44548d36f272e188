/*
 * Turns configuration text into keyword and value pairs. read_config_file gathers bytes into a
 * line, parse_config_line splits it, and the callback gets the result when there is a keyword. One
 * ConfigLine is reused for the whole file, so a callback must copy what it wants to keep.
 */
#include "doorkit/config_reader.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

#include "platform/platform.h"

namespace kit {

namespace {

// A DOS editor leaves CR before the LF and may end the file with Ctrl-Z;
// neither belongs to a value.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\x1a'; }

}  // namespace

bool parse_config_line(std::string_view line, ConfigLine* out) {
  size_t semicolon = line.find(';');
  if (semicolon != std::string_view::npos) line = line.substr(0, semicolon);
  size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  size_t key_start = i;
  while (i < line.size() && !is_space(line[i])) ++i;
  if (i == key_start) return false;
  std::string_view keyword = line.substr(key_start, i - key_start);
  // Only the kept copy is cut; i already stands past the whole word, so the dropped characters
  // cannot turn up in the value.
  if (keyword.size() > CONFIG_KEYWORD_MAX) keyword = keyword.substr(0, CONFIG_KEYWORD_MAX);
  out->keyword.clear();
  for (char c : keyword) out->keyword += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  while (i < line.size() && is_space(line[i])) ++i;
  size_t end = line.size();
  while (end > i && is_space(line[end - 1])) --end;
  out->value.assign(line.substr(i, end - i));
  return true;
}

bool read_config_file(const std::string& path,
                      const std::function<void(const ConfigLine&)>& each) {
  if (path.empty()) return false;
  plat::OpenError err = plat::OpenError::None;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &err);
  if (fd < 0) return false;
  std::FILE* f = plat::stream_from_fd(fd, "rb");
  if (!f) {
    plat::close_file(fd);
    return false;
  }
  std::string line;
  bool overlong = false;
  ConfigLine parsed;
  int c;
  auto finish_line = [&]() {
    if (parse_config_line(line, &parsed)) each(parsed);
    line.clear();
    overlong = false;
  };
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      finish_line();
      continue;
    }
    // The newline test comes before this one, so the end of an overlong line is still seen and the
    // next line starts fresh.
    if (overlong) continue;
    if (line.size() >= CONFIG_LINE_MAX) {
      overlong = true;
      continue;
    }
    line += static_cast<char>(c);
  }
  // A last line without a newline is still handed over.
  if (!line.empty()) finish_line();
  std::fclose(f);
  return true;
}

int config_yes_no(const std::string& value) {
  if (strcasecmp(value.c_str(), "Yes") == 0) return 1;
  if (strcasecmp(value.c_str(), "No") == 0) return 0;
  return -1;
}

}  // namespace kit
