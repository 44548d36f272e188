// qelart: the art library tool for sysops.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qelart/art_command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  int code = run_art_tool(args, &out, &err);
  // Written by length, not as a C string, so a zero byte in the text would not cut it short.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}
