// The file calls of this layer, each handed to the table in force.
#include "platform/file_calls.h"

#include "platform/system_file_calls.h"

namespace plat {

namespace {

constexpr FileCalls kSystemCalls = {
    .open_file = &sys::open_file,
    .close_file = &sys::close_file,
    .stream_from_fd = &sys::stream_from_fd,
    .read_at = &sys::read_at,
    .write_at = &sys::write_at,
    .read_fd = &sys::read_fd,
    .write_fd = &sys::write_fd,
    .file_length_fd = &sys::file_length_fd,
    .truncate_fd = &sys::truncate_fd,
    .sync_fd = &sys::sync_fd,
    .flush_files = &sys::flush_files,
    .make_directory = &sys::make_directory,
    .make_private_directory = &sys::make_private_directory,
    .remove_file = &sys::remove_file,
    .remove_tree = &sys::remove_tree,
    .rename_file = &sys::rename_file,
    .sync_directory = &sys::sync_directory,
    .copy_file = &sys::copy_file,
    .share_file = &sys::share_file,
};

// Set before any code runs (no constructor), so a file call made while the
// program's other globals are being built already finds the system's table.
constinit const FileCalls* active = &kSystemCalls;

}  // namespace

// Gives the system's table even while another is in force, so a replacement can pass calls on to
// it.
const FileCalls& system_file_calls() { return kSystemCalls; }
// The reference is to the table in force now; it does not follow a later set_file_calls.
const FileCalls& file_calls() { return *active; }

// Returns the table that was in force, so the caller can put it back afterwards; null selects the
// system's table. Only the pointer is kept, so the table handed in must outlive its use. The
// pointer is a plain variable without a lock: swap it only while no other thread makes file calls.
const FileCalls* set_file_calls(const FileCalls* calls) {
  const FileCalls* was = active;
  active = calls ? calls : &kSystemCalls;
  return was;
}

int open_file(const std::string& path, int flags, Share share, OpenError* error) {
  return active->open_file(path, flags, share, error);
}
void close_file(int fd) { active->close_file(fd); }
std::FILE* stream_from_fd(int fd, const char* mode) { return active->stream_from_fd(fd, mode); }
long read_at(int fd, int64_t offset, void* buf, size_t len) { return active->read_at(fd, offset, buf, len); }
long write_at(int fd, int64_t offset, const void* buf, size_t len) {
  return active->write_at(fd, offset, buf, len);
}
long read_fd(int fd, void* buf, size_t len) { return active->read_fd(fd, buf, len); }
long write_fd(int fd, const void* buf, size_t len) { return active->write_fd(fd, buf, len); }
int64_t file_length_fd(int fd) { return active->file_length_fd(fd); }
bool truncate_fd(int fd, int64_t length) { return active->truncate_fd(fd, length); }
bool sync_fd(int fd) { return active->sync_fd(fd); }
bool flush_files(const std::vector<std::string>& paths) { return active->flush_files(paths); }
// A new directory's name is forced in its parent at once: the entries put
// in it afterwards and forced there would otherwise still be lost with it.
bool make_directory(const std::string& path) { return active->make_directory(path) && sync_directory_of(path); }
bool make_private_directory(const std::string& path) {
  return active->make_private_directory(path) && sync_directory_of(path);
}
bool remove_file(const std::string& path) { return active->remove_file(path); }
bool remove_tree(const std::string& path) { return active->remove_tree(path); }
bool rename_file(const std::string& from, const std::string& to) { return active->rename_file(from, to); }
bool sync_directory(const std::string& path) { return active->sync_directory(path); }

namespace {

// The directory holding the entry `path`: what comes before its last
// separator, a trailing one aside ("." when there is none).
std::string parent_directory(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

}  // namespace

bool sync_directory_of(const std::string& path) { return sync_directory(parent_directory(path)); }

bool rename_durably(const std::string& from, const std::string& to) {
  if (!rename_file(from, to)) return false;
  std::string into = parent_directory(to);
  std::string out_of = parent_directory(from);
  bool synced = sync_directory(into);
  if (out_of != into) synced = sync_directory(out_of) && synced;
  return synced;
}
bool copy_file(const std::string& from, const std::string& to, bool overwrite) {
  return active->copy_file(from, to, overwrite);
}
bool share_file(const std::string& from, const std::string& to) { return active->share_file(from, to); }

}  // namespace plat
