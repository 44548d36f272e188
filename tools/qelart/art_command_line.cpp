// qelart's command line.  Only whole command lines are taken: a known word
// with its number of arguments, or the help; anything else gets the usage.
#include "tools/qelart/art_command_line.h"

#include "screens/art_tool.h"

namespace {

const char* USAGE =
    "Usage: qelart pack LIBRARY FILE...      pack display files into LIBRARY (a screen of the\n"
    "                                        same name is replaced, the others are kept)\n"
    "       qelart list LIBRARY              list the screens of LIBRARY\n"
    "       qelart unpack LIBRARY NAME [OUT] unpack screen NAME into OUT (default NAME.ANS,\n"
    "                                        NAME.ASC or NAME.RIP by the library; - for output)\n"
    "\n"
    "A screen's name is its file's base name in upper case (at most 15 characters).\n"
    "The library's form comes from its name: ...ASC.ART holds plain text (lines are\n"
    "stored without their line ends), ...RIP.ART RIP, any other name ANSI.\n"
    "Exit codes: 0 done, 1 a file could not be read or written or a library is\n"
    "damaged, 2 the command line was not understood.\n";

}  // namespace

// Each test checks the argument count before it reads args[0], so an empty command line falls
// through to the usage instead of indexing past the end.
int run_art_tool(const std::vector<std::string>& args, std::string* out, std::string* err) {
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
    *out += USAGE;
    // The same text serves as an answer here, on `out` with success, and as a complaint at the
    // end, on `err` with ART_TOOL_USAGE.
    return ART_TOOL_OK;
  }
  // Three arguments are the word, the library and at least one file, so "pack L.ART" alone gets
  // the usage.
  if (!args.empty() && args[0] == "pack" && args.size() >= 3)
    return pack_art_library(args[1], std::vector<std::string>(args.begin() + 2, args.end()), out, err);
  if (!args.empty() && args[0] == "list" && args.size() == 2) return list_art_library(args[1], out, err);
  // A null output name means none was given, which is different from "-". The pointer stays valid
  // because `args` outlives the call.
  if (!args.empty() && args[0] == "unpack" && (args.size() == 3 || args.size() == 4))
    return unpack_art_screen(args[1], args[2], args.size() == 4 ? args[3].c_str() : nullptr, out, err);
  *err += USAGE;
  return ART_TOOL_USAGE;
}
