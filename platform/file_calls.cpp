// The file calls of this layer, each handed to the table in force.
#include "platform/file_calls.h"

#include "platform/system_file_calls.h"

namespace plat {

namespace {

// The members must stand in the order FileCalls declares them, as C++ requires of designated
// initializers. The wrappers below call through these pointers without a null check, so a new
// member needs its entry here too.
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

// Like the wrappers after it, this reads the table anew on each call, so a swap takes effect with
// the next call.
int open_file(const std::string& path, int flags, Share share, OpenError* error) {
  return active->open_file(path, flags, share, error);
}
// A descriptor does not remember the table that opened it. After a swap it goes to the new table,
// which must be able to handle it.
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
bool make_directory(const std::string& path) { return active->make_directory(path); }
bool make_private_directory(const std::string& path) { return active->make_private_directory(path); }
bool remove_file(const std::string& path) { return active->remove_file(path); }
bool remove_tree(const std::string& path) { return active->remove_tree(path); }
bool rename_file(const std::string& from, const std::string& to) { return active->rename_file(from, to); }
bool copy_file(const std::string& from, const std::string& to, bool overwrite) {
  return active->copy_file(from, to, overwrite);
}
bool share_file(const std::string& from, const std::string& to) { return active->share_file(from, to); }

}  // namespace plat
