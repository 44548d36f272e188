// The art library tool's operations.  A library is written whole to a temporary file and
// renamed into place, so a node reading the old one never sees half a file,
// and it is read back and checked before the rename, so the tool never
// leaves a library the game would refuse.
#include "screens/art_tool.h"

#include <cstdio>
#include <set>

#include "core/text.h"
#include "core/whole_file.h"
#include "platform/platform.h"
#include "screens/art_library.h"

namespace {

// Display files are screens: anything this large is not one.
constexpr int64_t MAX_DISPLAY_FILE = 1024 * 1024;
constexpr int64_t MAX_LIBRARY_FILE = 64 * 1024 * 1024;

// Turns each way a read can fail into the words its callers put after the file's name; on success
// `why` is left alone.
bool read_input_file(const std::string& path, int64_t limit, std::string* bytes, std::string* why) {
  switch (read_whole_file(path, static_cast<size_t>(limit), bytes)) {
    case WholeFile::Read: return true;
    case WholeFile::NotFound: *why = "no such file"; return false;
    case WholeFile::CannotOpen: *why = "cannot be opened"; return false;
    case WholeFile::TooLarge: *why = "larger than " + std::to_string(limit) + " bytes"; return false;
    case WholeFile::ReadError: *why = "read error"; return false;
  }
  return false;
}

// A file the tool writes, put on the disk before the tool says it is done;
// `why` gets the tool's words for a write that failed.
bool write_output_file(const std::string& path, const std::string& bytes, std::string* why,
                       const std::string& temporary = "") {
  switch (write_whole_file(path, bytes, WriteFlush::ToDisk, temporary)) {
    case WholeWrite::Written: return true;
    case WholeWrite::CannotCreate: *why = "cannot be created"; return false;
    case WholeWrite::WriteError: *why = "write error"; return false;
    case WholeWrite::CannotReplace: *why = "cannot be replaced"; return false;
  }
  return false;
}

std::string extension_upper(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "art.d/qel_6" has no extension, while
  // "art.d/qel_6.ans" gives ".ANS".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return upper(path.substr(dot));
}

std::string base_name_upper(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // A leading dot stays part of the name, so ".ans" gives ".ANS" and not an empty name;
  // "art/qel_6.ans" gives "QEL_6".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return upper(name);
}

const char* extension_of(art::ArtForm form) {
  switch (form) {
    case art::ArtForm::Ascii: return ".ASC";
    case art::ArtForm::Rip: return ".RIP";
    default: return ".ANS";
  }
}

// Reads the file into memory first, so the size limit applies before any parsing, and then
// strictly, so one bad line refuses the whole library. Each failure adds its own message to `err`.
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

}  // namespace

// Gathers and checks the input files, merges them into an existing library, proves the result
// readable in memory and only then writes. One bad file among many therefore ends the call before
// the old library is touched.
int pack_art_library(const std::string& library, const std::vector<std::string>& files, std::string* out,
                     std::string* err) {
  art::ArtForm form = art::form_of_library(library);
  std::vector<art::ArtSection> sections;
  std::set<std::string> names;
  for (const std::string& file : files) {
    art::ArtSection section{base_name_upper(file), {}};
    std::string bytes, why;
    if (!art::valid_screen_name(section.name)) {
      *err += "qelart: " + file + ": \"" + section.name +
              "\" is not a screen name (1 to 15 characters, no blanks)\n";
      return ART_TOOL_FAILED;
    }
    // Names are compared in upper case without directory or extension, so "a/logo.ans" and
    // "b/LOGO.rip" collide; a library holding both could not tell them apart.
    if (!names.insert(section.name).second) {
      *err += "qelart: " + file + ": screen " + section.name + " is given twice\n";
      return ART_TOOL_FAILED;
    }
    if (!read_input_file(file, MAX_DISPLAY_FILE, &bytes, &why) ||
        !art::display_file_lines(bytes, form, &section.lines, &why)) {
      *err += "qelart: " + file + ": " + why + "\n";
      return ART_TOOL_FAILED;
    }
    std::string ext = extension_upper(file);
    // Only a known extension of another form draws the warning, and packing goes on; logo.txt
    // passes silently. The + 1 skips the extension's dot.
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
    // A damaged library stops the packing, since writing a new one over it would lose the screens
    // that could not be read.
    if (!load_library(library, &kept, err)) {
      *err += "qelart: " + library + " is left as it is; remove it to make a new one\n";
      return ART_TOOL_FAILED;
    }
    // A screen of the same name is replaced where it stands and a new one goes to the end: A, B
    // packed with B, C gives A, the new B, C.
    for (auto& section : sections) {
      bool replaced = false;
      for (auto& old : kept)
        if (old.name == section.name) {
          old = section;
          replaced = true;
        }
      if (!replaced) kept.push_back(section);
    }
    // From here `sections` is the whole library, from which the image and the total in the closing
    // message are made.
    sections.swap(kept);
  }

  std::string image = art::build_art_library(sections);
  std::FILE* check = plat::memory_stream(image);
  std::vector<art::ArtSection> back;
  // This is the same strict reader that load_library uses, so an image that passes can be loaded
  // by the next pack.
  bool readable = check && art::read_art_library(check, &back, &why);
  if (check) std::fclose(check);
  if (!readable) {
    *err += "qelart: " + library + ": the screens do not fit in a library: " + why + "\n";
    return ART_TOOL_FAILED;
  }
  std::string temporary = library + ".new";
  if (!write_output_file(library, image, &why, temporary)) {
    // Clears away what a failed write or rename may have left under the temporary name.
    plat::remove_file(temporary);
    *err += "qelart: " + library + ": " + why + "\n";
    return ART_TOOL_FAILED;
  }
  *out += "qelart: packed " + std::to_string(files.size()) + " screen(s) into " + library + " (" +
          std::to_string(sections.size()) + " in all)\n";
  return ART_TOOL_OK;
}

int list_art_library(const std::string& library, std::string* out, std::string* err) {
  std::vector<art::ArtSection> sections;
  if (!load_library(library, &sections, err)) return ART_TOOL_FAILED;
  for (const auto& section : sections) {
    char line[64];
    std::snprintf(line, sizeof line, "%-15s %5zu lines\n", section.name.c_str(), section.lines.size());
    *out += line;
  }
  return ART_TOOL_OK;
}

// Takes the first section whose name fits in any letter case. It goes to `out` when `target` is
// "-", otherwise to the file `target` names; a null `target` makes a file from the section's name
// and the library's form, such as QEL_6.ANS.
int unpack_art_screen(const std::string& library, const std::string& name, const char* target, std::string* out,
                      std::string* err) {
  std::vector<art::ArtSection> sections;
  if (!load_library(library, &sections, err)) return ART_TOOL_FAILED;
  art::ArtForm form = art::form_of_library(library);
  for (const auto& section : sections) {
    if (!equal_nocase(section.name, name)) continue;
    std::string bytes = art::display_file_bytes(section.lines, form), why;
    // The screen's bytes go out without the closing message, so the output is exactly the display
    // file.
    if (target && std::string(target) == "-") {
      *out += bytes;
      return ART_TOOL_OK;
    }
    // The default name follows the library's spelling, not the one typed.
    const std::string file = target ? std::string(target) : section.name + extension_of(form);
    if (!write_output_file(file, bytes, &why)) {
      *err += "qelart: " + file + ": " + why + "\n";
      return ART_TOOL_FAILED;
    }
    *out += "qelart: unpacked " + section.name + " into " + file + "\n";
    return ART_TOOL_OK;
  }
  *err += "qelart: " + library + " holds no screen " + name + "\n";
  return ART_TOOL_FAILED;
}

