/*
 * Gives the fuzz entries a temporary directory to fill, a way to split one input into several
 * files, and a way to drop caller output. The file helpers reach the directory through work_dir,
 * so whichever runs first sets everything up. A failed setup or write aborts, so that an entry
 * never runs on with half its files.
 */
#include "fuzz_support.h"

#include <cstdlib>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "platform/platform.h"

namespace fuzz {

const std::string& work_dir() {
  // Empty means not yet made. The string is constructed before the exit handler is registered, so
  // the handler runs before its destructor and can still read the path.
  static std::string dir;
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, so back() never meets an empty string.
    std::string parent = tmp && *tmp ? std::string(tmp) : std::string("/tmp");
    if (parent.back() != '/') parent += '/';
    dir = plat::make_temp_directory(parent, "zrfuzz");
    if (dir.empty()) std::abort();
    if (dir.back() != '/') dir += '/';
    for (const char* sub : {"IN", "OUT", "OUTBOUND"}) plat::make_directory(dir + sub);
    game_dir = dir;
    od_test_begin(true);
    // The directory goes with the process; a run of millions leaves nothing.
    std::atexit([] { plat::remove_tree(work_dir()); });
  }
  return dir;
}

void put_file(const std::string& name, const uint8_t* data, size_t size) {
  put_file(name, std::string(reinterpret_cast<const char*>(data), size));
}

void put_file(const std::string& name, const std::string& bytes) {
  std::string path = work_dir() + name;
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE,
                           plat::Share::DenyNone, &error);
  if (fd < 0) std::abort();
  // An empty file needs no write, as opening has already truncated it; a short write counts as
  // failure.
  if (!bytes.empty() && plat::write_fd(fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size()))
    std::abort();
  plat::close_file(fd);
}

void remove_file(const std::string& name) { plat::remove_file(work_dir() + name); }

void discard_output() { (void)od_test_take_output(); }

// "A\n--\nB" gives A, B and two empty pieces. The fourth piece takes all that remains, further
// markers included.
Pieces split_input(const uint8_t* data, size_t size) {
  Pieces pieces;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t mark = i < 3 ? text.find("\n--\n", start) : std::string::npos;
    if (mark == std::string::npos) {
      pieces.part[i] = text.substr(start);
      break;
    }
    pieces.part[i] = text.substr(start, mark - start);
    // Skips the marker's four characters. Its closing newline is used up, so it cannot also open
    // the next marker.
    start = mark + 4;
  }
  return pieces;
}

}  // namespace fuzz
