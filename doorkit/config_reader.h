// The configuration file as the kit reads it: one setting per line.  Blanks
// and tabs before the keyword are skipped; the keyword runs to the next blank
// or tab (at most CONFIG_KEYWORD_MAX characters kept) and is upper-cased; the
// value is the rest of the line after blanks and tabs, without trailing
// blanks and tabs.  A semicolon ends the useful part of a line, so a line that
// starts with one is a comment.  Lines are read in pieces of at most
// CONFIG_LINE_MAX bytes; the rest of an overlong line is dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

constexpr size_t CONFIG_KEYWORD_MAX = 32;
constexpr size_t CONFIG_LINE_MAX = 1024;

struct ConfigLine {
  std::string keyword;  // upper case
  std::string value;
};

// Splits one line (without its line end).  False for a blank or comment line.
bool parse_config_line(std::string_view line, ConfigLine* out);

// Calls `each` for every line with a keyword, in file order.  False when the
// file cannot be opened (then `each` is never called).
bool read_config_file(const std::string& path, const std::function<void(const ConfigLine&)>& each);

// A "Yes"/"No" value, any case: 1, 0, or -1 for anything else.
int config_yes_no(const std::string& value);

}  // namespace kit
