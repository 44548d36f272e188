// The sysop's art library tool (the qelart program, tools/qelart/): packs
// display files into an art library, lists a library and unpacks one screen
// again.  What each would print goes to `out` and `err`; each returns the
// tool's exit code.
#pragma once

#include <string>
#include <vector>

// Exit codes of the operations.
constexpr int ART_TOOL_OK = 0;
constexpr int ART_TOOL_FAILED = 1;  // a file could not be read or written, a library is damaged

// Packs the display `files` into `library`: a screen of the same name is
// replaced, the library's other screens are kept.
int pack_art_library(const std::string& library, const std::vector<std::string>& files, std::string* out,
                     std::string* err);
// One line per screen of `library`: its name and its number of lines.
int list_art_library(const std::string& library, std::string* out, std::string* err);
// Unpacks screen `name` (any case) into the file `target`: null for the
// screen's name with the library form's extension, "-" for `out`.
int unpack_art_screen(const std::string& library, const std::string& name, const char* target, std::string* out,
                      std::string* err);
