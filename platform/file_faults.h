// A failing disk for tests: counts the file calls of the platform layer and
// fails the chosen ones, so that a test can fail each step of a save in turn
// (the first write, the second, the rename, ...) on any machine, without
// root or a small file system.  While a FileFaults lives its table is in
// force; its end puts the table before it back.  One at a time.
//
//   plat::FileFaults faults;
//   faults.fail({.steps = plat::STEP_WRITE, .nth = 3, .error = ENOSPC});
//   ... the code under test ...
//   EXPECT_EQ(1, faults.failures());
//
// Streams: where the C library makes a stream from functions (glibc), a
// stream from stream_from_fd reads, writes and closes through the table, so
// what a stream writes (when its buffer is flushed, or at once when it is
// unbuffered) is a write step like any other.  Elsewhere a stream is the
// system's own and only its making is counted.
//
// For tests only; the programs never include it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "platform/platform.h"

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace plat {

// The kinds of file step, as bits so that one fault can watch several.
enum FileStep : unsigned {
  STEP_OPEN_READ = 1u << 0,       // an open that changes nothing on disk
  STEP_OPEN_WRITE = 1u << 1,      // an open for writing or truncating, or one that creates a missing file
  STEP_CLOSE = 1u << 2,           // counted, never failed
  STEP_STREAM = 1u << 3,          // stream_from_fd
  STEP_READ = 1u << 4,            // read_at, read_fd, a stream's read
  STEP_WRITE = 1u << 5,           // write_at, write_fd, a stream's write
  STEP_LENGTH = 1u << 6,          // file_length_fd
  STEP_TRUNCATE = 1u << 7,
  STEP_SYNC = 1u << 8,            // sync_fd, flush_files (one step for its batch)
  STEP_MAKE_DIRECTORY = 1u << 9,  // make_directory, make_private_directory
  STEP_REMOVE = 1u << 10,         // remove_file, remove_tree
  STEP_RENAME = 1u << 11,
  STEP_COPY = 1u << 12,           // copy_file, share_file
};

// The steps that change what is on disk or make sure that it is there.
constexpr unsigned STEPS_THAT_WRITE = STEP_OPEN_WRITE | STEP_WRITE | STEP_TRUNCATE | STEP_SYNC |
                                      STEP_MAKE_DIRECTORY | STEP_REMOVE | STEP_RENAME | STEP_COPY;
// What a file system mounted read-only refuses.
constexpr unsigned STEPS_REFUSED_READ_ONLY = STEPS_THAT_WRITE & ~STEP_SYNC;

struct FileFault {
  unsigned steps = STEPS_THAT_WRITE;  // FileStep bits
  int nth = 1;                        // the first call that fails, from 1, among the calls this fault watches
  int error = EIO;                    // errno of the failure
  bool lasting = false;               // every watched call after the nth fails too (a full disk stays full)
  // Only calls on a path holding this text; a descriptor's path is the one
  // it was opened with, and a rename or copy is on both of its paths.
  std::string path_part = {};
  size_t partial_bytes = 0;           // the nth call, a write, still writes this many bytes first
  // The process ends at the nth call, before it is made, as a kill -9 or a
  // power cut there would end it: no destructor, no exit routine, no flush
  // of a stream's buffer.  With partial_bytes a write still writes that
  // many bytes first.  For a test that forks the run it ends.
  bool crash = false;
};

// The exit status of a process that a crash fault ended.
constexpr int CRASH_EXIT_STATUS = 137;

// A disk with no room left: every write (and copy) on a path holding
// `path_part` fails with ENOSPC, the first of them after writing
// `partial_bytes` (the part of it that still found room).  Writes over bytes
// a file already has fail too, as on a copy-on-write file system; most
// others would still take those.
inline FileFault full_disk(const std::string& path_part = "", size_t partial_bytes = 0) {
  return FileFault{.steps = STEP_WRITE | STEP_COPY, .nth = 1, .error = ENOSPC, .lasting = true,
                   .path_part = path_part, .partial_bytes = partial_bytes};
}

// A file system mounted read-only under `path_part`: every step that would
// change it fails with EROFS, while reading (even an open that would create
// a file that is there) goes on.
inline FileFault read_only(const std::string& path_part = "") {
  return FileFault{.steps = STEPS_REFUSED_READ_ONLY, .nth = 1, .error = EROFS, .lasting = true,
                   .path_part = path_part};
}

class FileFaults {
 public:
  struct Call {
    FileStep step;
    std::string path;
    int error = 0;  // 0: passed on to the real call
  };

  FileFaults() {
    if (active()) {
      std::fprintf(stderr, "FileFaults: only one may be in force at a time\n");
      std::abort();
    }
    active() = this;
    previous_ = set_file_calls(&table_);
  }
  ~FileFaults() {
    set_file_calls(previous_);
    active() = nullptr;
  }
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  void fail(const FileFault& fault) {
    std::lock_guard<std::mutex> hold(mutex_);
    watches_.push_back(Watch{fault, 0});
  }

  // The calls of the kinds of `steps` so far (on a path holding `path_part`).
  int count(unsigned steps, const std::string& path_part = "") const {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const Call& c : calls_)
      if ((c.step & steps) && c.path.find(path_part) != std::string::npos) ++n;
    return n;
  }
  int failures() const {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const Call& c : calls_) n += c.error != 0;
    return n;
  }
  // Every call so far, in order.
  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  // The failed calls as text, one a line, for a test's trace.
  std::string failed_calls() const {
    std::string text;
    for (const Call& c : calls())
      if (c.error) text += std::string(step_name(c.step)) + " " + c.path + ": error " + std::to_string(c.error) + "\n";
    return text;
  }

  static const char* step_name(FileStep step) {
    switch (step) {
      case STEP_OPEN_READ: return "open to read";
      case STEP_OPEN_WRITE: return "open to write";
      case STEP_CLOSE: return "close";
      case STEP_STREAM: return "stream";
      case STEP_READ: return "read";
      case STEP_WRITE: return "write";
      case STEP_LENGTH: return "length";
      case STEP_TRUNCATE: return "truncate";
      case STEP_SYNC: return "sync";
      case STEP_MAKE_DIRECTORY: return "make directory";
      case STEP_REMOVE: return "remove";
      case STEP_RENAME: return "rename";
      case STEP_COPY: return "copy";
    }
    return "?";
  }

 private:
  struct Watch {
    FileFault fault;
    int seen;
  };

  static FileFaults*& active() {
    static FileFaults* faults = nullptr;
    return faults;
  }
  static FileFaults& self() { return *active(); }
  const FileCalls& real() const { return *previous_; }

  static bool on_path(const FileFault& f, const std::string& path, const std::string& other) {
    if (f.path_part.empty()) return true;
    return path.find(f.path_part) != std::string::npos || other.find(f.path_part) != std::string::npos;
  }

  // Counts a call; the errno it is to fail with, or 0 to pass it on.
  // `partial` receives the bytes a failing write still writes.
  int step(FileStep step, const std::string& path, const std::string& other = "", size_t* partial = nullptr) {
    std::lock_guard<std::mutex> hold(mutex_);
    int error = 0;
    for (Watch& w : watches_) {
      if (!(w.fault.steps & step) || !on_path(w.fault, path, other)) continue;
      ++w.seen;
      bool fails = w.seen == w.fault.nth || (w.fault.lasting && w.seen > w.fault.nth);
      if (fails && w.fault.crash) {
        // A write cut short by the crash still leaves its first bytes.
        if (partial && w.fault.partial_bytes > 0) {
          *partial = w.fault.partial_bytes;
          crash_after_write_ = true;
          return w.fault.error;
        }
        std::_Exit(CRASH_EXIT_STATUS);
      }
      if (!fails || error) continue;
      error = w.fault.error;
      if (partial && w.seen == w.fault.nth) *partial = w.fault.partial_bytes;
    }
    calls_.push_back(Call{step, other.empty() ? path : path + " -> " + other, error});
    return error;
  }
  int step_fd(FileStep step, int fd, size_t* partial = nullptr) { return this->step(step, path_of(fd), "", partial); }

  std::string path_of(int fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto at = paths_.find(fd);
    return at == paths_.end() ? std::string() : at->second;
  }
  void remember(int fd, const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    paths_[fd] = path;
  }
  void forget(int fd) {
    std::lock_guard<std::mutex> hold(mutex_);
    paths_.erase(fd);
  }

  static bool changes_disk(const std::string& path, int flags) {
    if (flags & (OPEN_WRITE | OPEN_TRUNCATE | OPEN_NEW | OPEN_PRIVATE)) return true;
    return (flags & OPEN_CREATE) && !file_exists(path);
  }

  static int open_file(const std::string& path, int flags, Share share, OpenError* error) {
    FileStep kind = changes_disk(path, flags) ? STEP_OPEN_WRITE : STEP_OPEN_READ;
    if (int e = self().step(kind, path)) {
      if (error) *error = (e == ENOENT || e == ENOTDIR) ? OpenError::NotFound : OpenError::Other;
      errno = e;
      return -1;
    }
    int fd = self().real().open_file(path, flags, share, error);
    if (fd >= 0) self().remember(fd, path);
    return fd;
  }
  static void close_file(int fd) {
    self().step_fd(STEP_CLOSE, fd);
    self().forget(fd);
    self().real().close_file(fd);
  }
  static std::FILE* stream_from_fd(int fd, const char* mode) {
    if (int e = self().step_fd(STEP_STREAM, fd)) {
      errno = e;
      return nullptr;
    }
    return stream_through_table(fd, mode);
  }
  static long read_at(int fd, int64_t offset, void* buf, size_t len) {
    if (int e = self().step_fd(STEP_READ, fd)) return failed(e);
    return self().real().read_at(fd, offset, buf, len);
  }
  static long read_fd(int fd, void* buf, size_t len) {
    if (int e = self().step_fd(STEP_READ, fd)) return failed(e);
    return self().real().read_fd(fd, buf, len);
  }
  static long write_at(int fd, int64_t offset, const void* buf, size_t len) {
    size_t partial = 0;
    if (int e = self().step_fd(STEP_WRITE, fd, &partial)) {
      if (partial > 0) self().real().write_at(fd, offset, buf, partial < len ? partial : len);
      if (self().crash_after_write_) std::_Exit(CRASH_EXIT_STATUS);
      return failed(e);
    }
    return self().real().write_at(fd, offset, buf, len);
  }
  static long write_fd(int fd, const void* buf, size_t len) {
    size_t partial = 0;
    if (int e = self().step_fd(STEP_WRITE, fd, &partial)) {
      if (partial > 0) self().real().write_fd(fd, buf, partial < len ? partial : len);
      if (self().crash_after_write_) std::_Exit(CRASH_EXIT_STATUS);
      return failed(e);
    }
    return self().real().write_fd(fd, buf, len);
  }
  static int64_t file_length_fd(int fd) {
    if (int e = self().step_fd(STEP_LENGTH, fd)) return failed(e);
    return self().real().file_length_fd(fd);
  }
  static bool truncate_fd(int fd, int64_t length) {
    if (int e = self().step_fd(STEP_TRUNCATE, fd)) return refused(e);
    return self().real().truncate_fd(fd, length);
  }
  static bool sync_fd(int fd) {
    if (int e = self().step_fd(STEP_SYNC, fd)) return refused(e);
    return self().real().sync_fd(fd);
  }
  // One step for the whole batch, as the system forces it at once; its path
  // is every file's, so that a fault on a path part finds it.
  static bool flush_files(const std::vector<std::string>& paths) {
    std::string all;
    for (const std::string& p : paths) all += (all.empty() ? "" : " + ") + p;
    if (int e = self().step(STEP_SYNC, all)) return refused(e);
    return self().real().flush_files(paths);
  }
  static bool make_directory(const std::string& path) {
    if (int e = self().step(STEP_MAKE_DIRECTORY, path)) return refused(e);
    return self().real().make_directory(path);
  }
  static bool make_private_directory(const std::string& path) {
    if (int e = self().step(STEP_MAKE_DIRECTORY, path)) return refused(e);
    return self().real().make_private_directory(path);
  }
  static bool remove_file(const std::string& path) {
    if (int e = self().step(STEP_REMOVE, path)) return refused(e);
    return self().real().remove_file(path);
  }
  static bool remove_tree(const std::string& path) {
    if (int e = self().step(STEP_REMOVE, path)) return refused(e);
    return self().real().remove_tree(path);
  }
  static bool rename_file(const std::string& from, const std::string& to) {
    if (int e = self().step(STEP_RENAME, from, to)) return refused(e);
    return self().real().rename_file(from, to);
  }
  static bool copy_file(const std::string& from, const std::string& to, bool overwrite) {
    if (int e = self().step(STEP_COPY, from, to)) return refused(e);
    return self().real().copy_file(from, to, overwrite);
  }
  static bool share_file(const std::string& from, const std::string& to) {
    if (int e = self().step(STEP_COPY, from, to)) return refused(e);
    return self().real().share_file(from, to);
  }

  static long failed(int error) {
    errno = error;
    return -1;
  }
  static bool refused(int error) {
    errno = error;
    return false;
  }

#if defined(__GLIBC__)
  // A stream whose reads, writes and close go through the table.
  static std::FILE* stream_through_table(int fd, const char* mode) {
    cookie_io_functions_t io = {&stream_read, &stream_write, &stream_seek, &stream_close};
    int* cookie = new int(fd);
    std::FILE* stream = fopencookie(cookie, mode, io);
    if (!stream) {
      delete cookie;
      return nullptr;
    }
    // glibc gives a stream made from functions no descriptor, but the code
    // under test asks its streams for theirs (file lengths, truncation).
    stream->_fileno = fd;
    return stream;
  }
  static ssize_t stream_read(void* cookie, char* buf, size_t size) {
    long n = plat::read_fd(*static_cast<int*>(cookie), buf, size);
    return n < 0 ? -1 : n;
  }
  // As the C library's own: the bytes that reached the file, 0 when none did.
  static ssize_t stream_write(void* cookie, const char* buf, size_t size) {
    int fd = *static_cast<int*>(cookie);
    off_t before = ::lseek(fd, 0, SEEK_CUR);
    long n = plat::write_fd(fd, buf, size);
    if (n >= 0) return n;
    off_t after = ::lseek(fd, 0, SEEK_CUR);
    return before >= 0 && after > before ? static_cast<ssize_t>(after - before) : 0;
  }
  static int stream_seek(void* cookie, off64_t* offset, int whence) {
    off_t at = ::lseek(*static_cast<int*>(cookie), static_cast<off_t>(*offset), whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
  }
  static int stream_close(void* cookie) {
    plat::close_file(*static_cast<int*>(cookie));
    delete static_cast<int*>(cookie);
    return 0;
  }
#else
  static std::FILE* stream_through_table(int fd, const char* mode) { return self().real().stream_from_fd(fd, mode); }
#endif

  FileCalls table_ = {
      .open_file = &FileFaults::open_file,
      .close_file = &FileFaults::close_file,
      .stream_from_fd = &FileFaults::stream_from_fd,
      .read_at = &FileFaults::read_at,
      .write_at = &FileFaults::write_at,
      .read_fd = &FileFaults::read_fd,
      .write_fd = &FileFaults::write_fd,
      .file_length_fd = &FileFaults::file_length_fd,
      .truncate_fd = &FileFaults::truncate_fd,
      .sync_fd = &FileFaults::sync_fd,
      .flush_files = &FileFaults::flush_files,
      .make_directory = &FileFaults::make_directory,
      .make_private_directory = &FileFaults::make_private_directory,
      .remove_file = &FileFaults::remove_file,
      .remove_tree = &FileFaults::remove_tree,
      .rename_file = &FileFaults::rename_file,
      .copy_file = &FileFaults::copy_file,
      .share_file = &FileFaults::share_file,
  };
  const FileCalls* previous_ = nullptr;
  bool crash_after_write_ = false;
  mutable std::mutex mutex_;
  std::vector<Watch> watches_;
  std::vector<Call> calls_;
  std::map<int, std::string> paths_;
};

}  // namespace plat
