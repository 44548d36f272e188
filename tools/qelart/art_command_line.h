// qelart's command line: which operation of screens/art_tool.h, on what.
#pragma once

#include <string>
#include <vector>

// The exit code of a command line that was not understood (the usage text
// goes to `err`); the operations give ART_TOOL_OK or ART_TOOL_FAILED.
constexpr int ART_TOOL_USAGE = 2;

// Runs the tool with its arguments (without the program name); what it would
// print goes to `out` and `err`.  Returns the exit code.
int run_art_tool(const std::vector<std::string>& args, std::string* out, std::string* err);
