// The sysop's art library tool (the qelart program): packs display files into
// an art library, lists a library and unpacks one screen again.
#pragma once

#include <string>
#include <vector>

// Exit codes of the tool.
constexpr int ART_TOOL_OK = 0;
constexpr int ART_TOOL_FAILED = 1;  // a file could not be read or written, a library is damaged
constexpr int ART_TOOL_USAGE = 2;   // the command line was not understood

// Runs the tool with its arguments (without the program name); what it would
// print goes to `out` and `err`.  Returns the exit code.
int run_art_tool(const std::vector<std::string>& args, std::string* out, std::string* err);
