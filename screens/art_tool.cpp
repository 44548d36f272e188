// The art library tool.  A library is written whole to a temporary file and
// renamed into place, so a node reading the old one never sees half a file,
// and it is read back and checked before the rename, so the tool never
// leaves a library the game would refuse.
#include "screens/art_tool.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "core/text.h"
#include "core/whole_file.h"
#include "platform/platform.h"
#include "screens/art_library.h"

namespace {

// Display files are screens: anything this large is not one.
constexpr int64_t MAX_DISPLAY_FILE = 1024 * 1024;
// Applied by load_library; a larger file is refused with a message naming the limit, 67108864
// bytes.
constexpr int64_t MAX_LIBRARY_FILE = 64 * 1024 * 1024;

// Goes to `out` with exit code 0 when help is asked for, and to `err` with exit code 2 when the
// command line is not understood.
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

// Turns each way a read can fail into a short reason without the path; callers put the program and
// file name before it. `why` is left alone on success.
bool read_input_file(const std::string& path, int64_t limit, std::string* bytes, std::string* why) {
  switch (read_whole_file(path, static_cast<size_t>(limit), bytes)) {
    case WholeFile::Read: return true;
    case WholeFile::NotFound: *why = "no such file"; return false;
    case WholeFile::CannotOpen: *why = "cannot be opened"; return false;
    case WholeFile::TooLarge: *why = "larger than " + std::to_string(limit) + " bytes"; return false;
    case WholeFile::ReadError: *why = "read error"; return false;
  }
  // Reached only by a value outside the cases above. Without a default label, compilers can warn
  // when an enumerator is added and not handled here.
  return false;
}

// The file is emptied as it is opened, so a failure part way leaves it incomplete. That is why
// pack gives a temporary name here and not the library's own.
bool write_whole_file(const std::string& path, const std::string& bytes, std::string* why) {
  plat::OpenError error = plat::OpenError::None;
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE,
                           plat::Share::DenyReadWrite, &error);
  if (fd < 0) {
    *why = "cannot be created";
    return false;
  }
  // A short write counts as a failure, not only an error return.
  bool ok = plat::write_fd(fd, bytes.data(), bytes.size()) == (long)bytes.size();
  // The sync call stands first so that it runs even after a failed write, and either failure makes
  // the result false. It comes before pack's rename, so the data is flushed before the library's
  // name points to it.
  ok = plat::sync_fd(fd) && ok;
  plat::close_file(fd);
  if (!ok) *why = "write error";
  return ok;
}

std::string extension_upper(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "art.old/top" has no extension, while
  // "art.old/top.ans" gives ".ANS".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return upper(path.substr(dot));
}

std::string base_name_upper(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // Only the last extension goes, so "a.b.ans" becomes "A.B". A name that starts with its only dot
  // is kept whole, or ".ans" would become an empty name.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return upper(name);
}

// The dot is part of the result: unpack appends it as it is, and pack skips it with + 1 for its
// warning.
const char* extension_of(art::ArtForm form) {
  switch (form) {
    case art::ArtForm::Ascii: return ".ASC";
    case art::ArtForm::Rip: return ".RIP";
    default: return ".ANS";
  }
}

// Adds a complete message to `err` on each failure, so callers only need to return or add their
// own consequence.
bool load_library(const std::string& path, std::vector<art::ArtSection>* sections, std::string* err) {
  std::string bytes, why;
  if (!read_input_file(path, MAX_LIBRARY_FILE, &bytes, &why)) {
    *err += "qelart: " + path + ": " + why + "\n";
    return false;
  }
  std::FILE* stream = plat::memory_stream(bytes);
  if (!stream) {
    *err += "qelart: " + path + ": cannot be read\n";
    return false;
  }
  bool ok = art::read_art_library(stream, sections, &why);
  std::fclose(stream);
  if (!ok) *err += "qelart: " + path + " is damaged: " + why + "\n";
  return ok;
}

// Every input file is read and checked before anything is written, so one bad file leaves the
// library untouched. Relies on run_art_tool for at least one file after the library name.
int pack(const std::vector<std::string>& args, std::string* out, std::string* err) {
  const std::string& library = args[1];
  art::ArtForm form = art::form_of_library(library);
  std::vector<art::ArtSection> sections;
  std::set<std::string> names;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& file = args[i];
    art::ArtSection section{base_name_upper(file), {}};
    std::string bytes, why;
    if (!art::valid_screen_name(section.name)) {
      *err += "qelart: " + file + ": \"" + section.name +
              "\" is not a screen name (1 to 15 characters, no blanks)\n";
      return ART_TOOL_FAILED;
    }
    // Names lose directory and extension, so "a/top.ans" and "b/TOP.ASC" are both TOP. Without
    // this check the later one would silently win in the merge below.
    if (!names.insert(section.name).second) {
      *err += "qelart: " + file + ": screen " + section.name + " is given twice\n";
      return ART_TOOL_FAILED;
    }
    // The second call runs only if the first succeeded, so `why` holds the reason of the step that
    // failed.
    if (!read_input_file(file, MAX_DISPLAY_FILE, &bytes, &why) ||
        !art::display_file_lines(bytes, form, &section.lines, &why)) {
      *err += "qelart: " + file + ": " + why + "\n";
      return ART_TOOL_FAILED;
    }
    std::string ext = extension_upper(file);
    // Only a warning: the library's form alone decides how the lines are stored. Other extensions,
    // such as .TXT, pass without a word.
    if ((ext == ".ANS" || ext == ".ASC" || ext == ".RIP") && ext != extension_of(form))
      *err += "qelart: warning: " + file + " goes into a " + (extension_of(form) + 1) +
              " library\n";
    sections.push_back(std::move(section));
  }

  // An existing library keeps its other screens, so that one screen can be
  // unpacked, edited and packed back alone.
  std::string why;
  if (plat::file_exists(library)) {
    std::vector<art::ArtSection> kept;
    // Going on with a damaged library would replace it with one that lacks its unread screens, so
    // the tool stops here.
    if (!load_library(library, &kept, err)) {
      *err += "qelart: " + library + " is left as it is; remove it to make a new one\n";
      return ART_TOOL_FAILED;
    }
    // A replaced screen keeps its place and a new one goes to the end: with A, B, C in the
    // library, packing B and D gives A, new B, C, D.
    for (auto& section : sections) {
      bool replaced = false;
      for (auto& old : kept)
        if (old.name == section.name) {
          old = section;
          replaced = true;
        }
      if (!replaced) kept.push_back(section);
    }
    // From here on `sections` is the merged list, which is what gets built and counted in the
    // closing message.
    sections.swap(kept);
  }

  std::string image = art::build_art_library(sections);
  std::FILE* check = plat::memory_stream(image);
  std::vector<art::ArtSection> back;
  // build_art_library reports no failure, so limits such as the number of lines in a section come
  // to light only by reading the image back.
  bool readable = check && art::read_art_library(check, &back, &why);
  if (check) std::fclose(check);
  if (!readable) {
    *err += "qelart: " + library + ": the screens do not fit in a library: " + why + "\n";
    return ART_TOOL_FAILED;
  }
  // Stands in the library's own directory, because a rename replaces a file in one step only
  // within one file system.
  std::string temporary = library + ".new";
  // The rename is tried only after a complete write. It gives no reason of its own, so an empty
  // `why` is shown as "cannot be replaced".
  if (!write_whole_file(temporary, image, &why) || !plat::rename_file(temporary, library)) {
    plat::remove_file(temporary);
    *err += "qelart: " + library + ": " + (why.empty() ? "cannot be replaced" : why) + "\n";
    return ART_TOOL_FAILED;
  }
  *out += "qelart: packed " + std::to_string(args.size() - 2) + " screen(s) into " + library + " (" +
          std::to_string(sections.size()) + " in all)\n";
  return ART_TOOL_OK;
}

int list(const std::vector<std::string>& args, std::string* out, std::string* err) {
  std::vector<art::ArtSection> sections;
  if (!load_library(args[1], &sections, err)) return ART_TOOL_FAILED;
  for (const auto& section : sections) {
    char line[64];
    // A usual line takes 28 characters. The width pads a short name but does not cut a long one,
    // so the buffer size is what bounds the output.
    std::snprintf(line, sizeof line, "%-15s %5zu lines\n", section.name.c_str(), section.lines.size());
    *out += line;
  }
  return ART_TOOL_OK;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The lengths are equal by now, so one index serves both strings. The casts matter because
  // toupper is undefined for negative char values.
  for (size_t i = 0; i < a.size(); ++i)
    if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i])) return false;
  return true;
}

int unpack(const std::vector<std::string>& args, std::string* out, std::string* err) {
  const std::string& library = args[1];
  const std::string& name = args[2];
  std::vector<art::ArtSection> sections;
  if (!load_library(library, &sections, err)) return ART_TOOL_FAILED;
  art::ArtForm form = art::form_of_library(library);
  for (const auto& section : sections) {
    if (!same_name(section.name, name)) continue;
    std::string bytes = art::display_file_bytes(section.lines, form), why;
    // With "-" only the screen's bytes go to `out`, without the closing message, so that the
    // output can be redirected into a file.
    if (args.size() > 3 && args[3] == "-") {
      *out += bytes;
      return ART_TOOL_OK;
    }
    // The default name takes the library's spelling, not the typed one: unpacking qel_6 from
    // QEL_ASC.ART writes QEL_6.ASC in the current directory. An existing file is overwritten.
    std::string target = args.size() > 3 ? args[3] : section.name + extension_of(form);
    if (!write_whole_file(target, bytes, &why)) {
      *err += "qelart: " + target + ": " + why + "\n";
      return ART_TOOL_FAILED;
    }
    *out += "qelart: unpacked " + section.name + " into " + target + "\n";
    return ART_TOOL_OK;
  }
  *err += "qelart: " + library + " holds no screen " + name + "\n";
  return ART_TOOL_FAILED;
}

}  // namespace

// The argument counts are checked here and nowhere else; pack, list and unpack index `args` on the
// strength of that. A known command with the wrong count falls through to the usage text.
int run_art_tool(const std::vector<std::string>& args, std::string* out, std::string* err) {
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
    *out += USAGE;
    return ART_TOOL_OK;
  }
  if (!args.empty() && args[0] == "pack" && args.size() >= 3) return pack(args, out, err);
  if (!args.empty() && args[0] == "list" && args.size() == 2) return list(args, out, err);
  if (!args.empty() && args[0] == "unpack" && (args.size() == 3 || args.size() == 4))
    return unpack(args, out, err);
  *err += USAGE;
  return ART_TOOL_USAGE;
}
