// Other programs the end-to-end tests use (a browser, a validator, a
// mailer): found on PATH and run from an argument vector, never through a
// shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harness {

// The full path of `name` on PATH (the sbin directories included); empty
// when it is not installed.
std::string find_program(const char* name);

// Runs argv[0] (a full path) with standard input from /dev/null and its
// output into the files `out` and `err` ("" discards it), in a process group
// of its own.  Gives its exit code; nullopt when it could not be started, was
// killed by a signal, or was still running after `timeout_ms` (then its
// whole group is killed, the helper processes a browser starts with it).
std::optional<int> run_program(const std::vector<std::string>& argv, const std::string& out,
                               const std::string& err, int timeout_ms);

}  // namespace harness
