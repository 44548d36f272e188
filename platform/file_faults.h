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
// A power cut (FileFault::power_cut) ends the process as a crash does and
// then puts the disk back the way a machine that lost its power would find
// it, on the model of a crash-testing file system: each file holds what it
// held at its last forced write (sync_fd, flush_files), or torn, with a
// seeded part of what was written since; each directory holds the entries
// it held at its last sync_directory, the names made, removed or renamed in
// it since then undone (a rename is kept only when the directories of both
// its names were forced after it).  What was on disk before the fault was
// armed counts as forced.  What another program writes (the archiver) the
// seam does not see: such a file is put back only when the seam had seen
// its path before, and one it never saw counts as forced.  The programs force a directory only on POSIX,
// so a test that cuts the power is a POSIX test.
//
// For tests only; the programs never include it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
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
  STEP_SYNC_DIRECTORY = 1u << 13, // sync_directory
};

// The steps that change what is on disk or make sure that it is there.  (A
// directory's sync is not among them: a crash just before it is one just
// before the rename it follows, for a kill keeps that rename and a power
// cut undoes it.  The tests that fail each step of these in turn stay as
// they were.)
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
  // The process ends at the nth call, before it is made, as a kill -9
  // there would end it: no destructor, no exit routine, no flush of a
  // stream's buffer, but what it wrote stays (power_cut below drops it).  With partial_bytes a write still writes that
  // many bytes first.  For a test that forks the run it ends.
  bool crash = false;
  // The nth call ends the process as `crash` does, and the disk is put back
  // as a power cut there would leave it (see the top of this file): what
  // was not forced is lost.  With a tear seed other than 0, each file keeps
  // a part of what was written to it since its last forced write, of a
  // length chosen by that seed (none of it, all of it, or some).
  bool power_cut = false;
  unsigned tear_seed = 0;
};

// Whether what a C stream (std::FILE) reads and writes goes through the
// file calls, and so through a fault: only where the C library makes a
// stream from functions (glibc's fopencookie).  Elsewhere (the Windows
// build) a stream's reads and writes are not seen.
#if defined(__GLIBC__)
constexpr bool STREAMS_THROUGH_FILE_CALLS = true;
#else
constexpr bool STREAMS_THROUGH_FILE_CALLS = false;
#endif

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
    if (fault.power_cut) modelling_ = true;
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
      case STEP_SYNC_DIRECTORY: return "sync directory";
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
      if (fails && w.fault.power_cut) {
        if (partial && w.fault.partial_bytes > 0) {
          *partial = w.fault.partial_bytes;
          crash_after_write_ = true;
          cut_after_write_ = w.fault.tear_seed + 1;
          return w.fault.error;
        }
        cut_power(w.fault.tear_seed);
        std::_Exit(CRASH_EXIT_STATUS);
      }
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
    bool was_there = file_exists(path);
    if (kind == STEP_OPEN_WRITE) self().before_change(path);
    int fd = self().real().open_file(path, flags, share, error);
    if (fd >= 0) self().remember(fd, path);
    if (fd >= 0 && !was_there) self().note_made(path, Op::Create);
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
    self().before_change(self().path_of(fd));
    size_t partial = 0;
    if (int e = self().step_fd(STEP_WRITE, fd, &partial)) {
      if (partial > 0) self().real().write_at(fd, offset, buf, partial < len ? partial : len);
      if (self().cut_after_write_) self().cut_power(self().cut_after_write_ - 1);
      if (self().crash_after_write_) std::_Exit(CRASH_EXIT_STATUS);
      return failed(e);
    }
    return self().real().write_at(fd, offset, buf, len);
  }
  static long write_fd(int fd, const void* buf, size_t len) {
    self().before_change(self().path_of(fd));
    size_t partial = 0;
    if (int e = self().step_fd(STEP_WRITE, fd, &partial)) {
      if (partial > 0) self().real().write_fd(fd, buf, partial < len ? partial : len);
      if (self().cut_after_write_) self().cut_power(self().cut_after_write_ - 1);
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
    self().before_change(self().path_of(fd));
    return self().real().truncate_fd(fd, length);
  }
  static bool sync_fd(int fd) {
    if (int e = self().step_fd(STEP_SYNC, fd)) return refused(e);
    if (!self().real().sync_fd(fd)) return false;
    self().note_forced(self().path_of(fd));
    return true;
  }
  // One step for the whole batch, as the system forces it at once; its path
  // is every file's, so that a fault on a path part finds it.
  static bool flush_files(const std::vector<std::string>& paths) {
    std::string all;
    for (const std::string& p : paths) all += (all.empty() ? "" : " + ") + p;
    if (int e = self().step(STEP_SYNC, all)) return refused(e);
    if (!self().real().flush_files(paths)) return false;
    for (const std::string& p : paths) self().note_forced(p);
    return true;
  }
  static bool make_directory(const std::string& path) {
    if (int e = self().step(STEP_MAKE_DIRECTORY, path)) return refused(e);
    if (!self().real().make_directory(path)) return false;
    self().note_made(path, Op::MakeDirectory);
    return true;
  }
  static bool make_private_directory(const std::string& path) {
    if (int e = self().step(STEP_MAKE_DIRECTORY, path)) return refused(e);
    if (!self().real().make_private_directory(path)) return false;
    self().note_made(path, Op::MakeDirectory);
    return true;
  }
  static bool remove_file(const std::string& path) {
    if (int e = self().step(STEP_REMOVE, path)) return refused(e);
    auto removed = self().before_remove(path);
    if (!self().real().remove_file(path)) return false;
    self().note_removed(path, std::move(removed));
    return true;
  }
  static bool remove_tree(const std::string& path) {
    if (int e = self().step(STEP_REMOVE, path)) return refused(e);
    auto removed = self().before_remove(path);
    bool ok = self().real().remove_tree(path);
    if (!file_exists(path)) self().note_removed(path, std::move(removed));
    return ok;
  }
  static bool rename_file(const std::string& from, const std::string& to) {
    if (int e = self().step(STEP_RENAME, from, to)) return refused(e);
    auto replaced = self().before_remove(to);
    if (!self().real().rename_file(from, to)) return false;
    self().note_renamed(from, to, std::move(replaced));
    return true;
  }
  static bool sync_directory(const std::string& path) {
    if (int e = self().step(STEP_SYNC_DIRECTORY, path)) return refused(e);
    if (!self().real().sync_directory(path)) return false;
    self().note_directory_forced(path);
    return true;
  }
  static bool copy_file(const std::string& from, const std::string& to, bool overwrite) {
    if (int e = self().step(STEP_COPY, from, to)) return refused(e);
    return self().copied(to, [&] { return self().real().copy_file(from, to, overwrite); });
  }
  static bool share_file(const std::string& from, const std::string& to) {
    if (int e = self().step(STEP_COPY, from, to)) return refused(e);
    return self().copied(to, [&] { return self().real().share_file(from, to); });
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
      .sync_directory = &FileFaults::sync_directory,
      .copy_file = &FileFaults::copy_file,
      .share_file = &FileFaults::share_file,
  };
  const FileCalls* previous_ = nullptr;
  bool crash_after_write_ = false;
  unsigned cut_after_write_ = 0;  // a power cut after the write: its tear seed + 1

  // ---- the disk as a power cut would leave it ----------------------------
  //
  // Kept only while a power-cut fault is armed.  Files are known by path;
  // directories by a number that follows them through renames, so that a
  // name made in a directory before the directory was renamed is undone
  // where the directory then is.
  struct Tree {  // what a removal or a rename over a name took away
    bool directory = false;
    std::string bytes;                                // a file's, as last forced
    std::vector<std::pair<std::string, Tree>> entries;  // a directory's
  };
  struct Op {
    enum Kind { Create, MakeDirectory, Remove, Rename } kind = Create;
    int dir = -1;        // where the name was made or removed; a rename's from
    std::string name;
    int to_dir = -1;     // a rename's
    std::string to_name;
    std::shared_ptr<Tree> taken;  // what a removal or a rename over took away
    std::vector<std::pair<int, std::string>> gone_dirs;  // directories a removal took, with their paths
    long seq = 0;
  };

  static std::string normal(const std::string& path) {
    std::string p = path.empty() || path[0] != '/' ? absolute_path(path) : path;
    for (char& c : p)
      if (c == '\\') c = '/';
    std::string out;
    for (char c : p)
      if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
  }
  static std::pair<std::string, std::string> split(const std::string& normal_path) {
    size_t cut = normal_path.find_last_of('/');
    return {cut == 0 ? std::string("/") : normal_path.substr(0, cut), normal_path.substr(cut + 1)};
  }
  static bool under(const std::string& path, const std::string& top) {
    return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/');
  }
  int dir_id(const std::string& normal_dir) {
    for (size_t i = 0; i < dir_paths_.size(); ++i)
      if (dir_paths_[i] == normal_dir) return static_cast<int>(i);
    dir_paths_.push_back(normal_dir);
    dir_synced_.push_back(0);
    return static_cast<int>(dir_paths_.size()) - 1;
  }
  Op& add_op(Op::Kind kind, int dir, const std::string& name) {
    Op op;
    op.kind = kind;
    op.dir = dir;
    op.name = name;
    op.seq = ++seq_;
    ops_.push_back(std::move(op));
    return ops_.back();
  }
  // The bytes of `path` now, whatever sharing locks its openers hold (the
  // C library's own open takes none).
  static std::string read_real(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
  }
  // Writes `bytes` as a new file at `path` (a new file, so that a second
  // name of the old one keeps its bytes).
  void write_real(const std::string& path, const std::string& bytes) {
    std::string fresh = path + ".POWERCUT";
    std::FILE* f = std::fopen(fresh.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    real().rename_file(fresh, path);
  }

  // The bytes of `path` as last forced: those it had when first changed.
  void before_change(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!modelling_ || path.empty()) return;
    std::string p = normal(path);
    if (forced_.count(p)) return;
    forced_[p] = is_regular_file(p) ? read_real(p) : std::string();
  }
  void note_forced(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!modelling_ || path.empty()) return;
    std::string p = normal(path);
    forced_[p] = read_real(p);
  }
  void note_directory_forced(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!modelling_) return;
    dir_synced_[dir_id(normal(path))] = ++seq_;
  }
  void note_made(const std::string& path, Op::Kind kind) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!modelling_) return;
    std::string p = normal(path);
    auto [dir, name] = split(p);
    if (kind == Op::Create && !forced_.count(p)) forced_[p] = std::string();
    add_op(kind, dir_id(dir), name);
  }
  template <class Copy>
  bool copied(const std::string& to, Copy copy) {
    bool was_there = file_exists(to);
    if (was_there) before_change(to);
    if (!copy()) return false;
    if (!was_there) note_made(to, Op::Create);
    return true;
  }
  Tree take(const std::string& p) {
    Tree t;
    if (is_directory(p) && !is_symlink(p)) {
      t.directory = true;
      for (const std::string& name : list_directory(p, "*", false)) t.entries.emplace_back(name, take(p + "/" + name));
    } else {
      auto at = forced_.find(p);
      t.bytes = at != forced_.end() ? at->second : read_real(p);
    }
    return t;
  }
  std::shared_ptr<Tree> before_remove(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!modelling_ || !file_exists(path)) return nullptr;
    return std::make_shared<Tree>(take(normal(path)));
  }
  // Forgets what lies at or under `p`; the directories' numbers and paths.
  std::vector<std::pair<int, std::string>> forget_under(const std::string& p) {
    for (auto at = forced_.begin(); at != forced_.end();)
      at = under(at->first, p) ? forced_.erase(at) : std::next(at);
    std::vector<std::pair<int, std::string>> gone;
    for (size_t i = 0; i < dir_paths_.size(); ++i)
      if (under(dir_paths_[i], p)) {
        gone.emplace_back(static_cast<int>(i), dir_paths_[i]);
        dir_paths_[i] = "\n";  // no path
      }
    return gone;
  }
  void note_removed(const std::string& path, std::shared_ptr<Tree> taken) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!modelling_ || !taken) return;
    std::string p = normal(path);
    auto [dir, name] = split(p);
    Op& op = add_op(Op::Remove, dir_id(dir), name);
    op.taken = std::move(taken);
    op.gone_dirs = forget_under(p);
  }
  // Moves what is known at or under `from` to `to`.
  void move_known(const std::string& from, const std::string& to) {
    std::map<std::string, std::string> moved;
    for (auto at = forced_.begin(); at != forced_.end();) {
      if (!under(at->first, from)) {
        ++at;
        continue;
      }
      moved[to + at->first.substr(from.size())] = std::move(at->second);
      at = forced_.erase(at);
    }
    for (auto& [p, bytes] : moved) forced_[p] = std::move(bytes);
    for (std::string& d : dir_paths_)
      if (under(d, from)) d = to + d.substr(from.size());
  }
  void note_renamed(const std::string& from, const std::string& to, std::shared_ptr<Tree> replaced) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!modelling_) return;
    std::string f = normal(from), t = normal(to);
    forget_under(t);
    move_known(f, t);
    auto [from_dir, from_name] = split(f);
    auto [to_dir, to_name] = split(t);
    Op& op = add_op(Op::Rename, dir_id(from_dir), from_name);
    op.to_dir = dir_id(to_dir);
    op.to_name = to_name;
    op.taken = std::move(replaced);
  }

  void put_back(const std::string& p, const Tree& t) {
    if (!t.directory) {
      write_real(p, t.bytes);
      return;
    }
    real().make_directory(p);
    for (const auto& [name, entry] : t.entries) put_back(p + "/" + name, entry);
  }
  bool forced_since(int dir, long seq) const { return dir >= 0 && dir_synced_[static_cast<size_t>(dir)] > seq; }
  std::string path_in(int dir, const std::string& name) const { return dir_paths_[static_cast<size_t>(dir)] + "/" + name; }
  // What a file keeps of its bytes `now` when its bytes last forced were
  // `forced`: those, and with a tear seed a seeded part of what came after.
  static std::string kept_bytes(const std::string& forced, const std::string& now, std::mt19937* tear) {
    if (!tear) return forced;
    size_t same = 0;
    while (same < forced.size() && same < now.size() && forced[same] == now[same]) ++same;
    size_t kept = same + std::uniform_int_distribution<size_t>(0, now.size() - same)(*tear);
    std::string bytes = now.substr(0, kept);
    if (forced.size() > kept) bytes += forced.substr(kept);
    return bytes;
  }
  // The power goes: every file back to its bytes last forced (or torn),
  // then every change to a directory since its last sync undone, the
  // latest first.  The mutex is held.
  void cut_power(unsigned tear_seed) {
    std::mt19937 tear(tear_seed);
    for (const auto& [p, forced] : forced_) {
      if (!is_regular_file(p)) continue;
      std::string now = read_real(p);
      std::string kept = kept_bytes(forced, now, tear_seed ? &tear : nullptr);
      if (kept != now) write_real(p, kept);
    }
    for (auto op = ops_.rbegin(); op != ops_.rend(); ++op) {
      if (forced_since(op->dir, op->seq) && (op->kind != Op::Rename || forced_since(op->to_dir, op->seq))) continue;
      std::string at = path_in(op->dir, op->name);
      switch (op->kind) {
        case Op::Create:
        case Op::MakeDirectory:
          real().remove_tree(at);
          break;
        case Op::Remove:
          for (const auto& [dir, path] : op->gone_dirs) dir_paths_[static_cast<size_t>(dir)] = path;
          if (!file_exists(at)) put_back(at, *op->taken);
          break;
        case Op::Rename: {
          std::string to = path_in(op->to_dir, op->to_name);
          if (!file_exists(to) || file_exists(at) || !real().rename_file(to, at)) break;
          for (std::string& d : dir_paths_)
            if (under(d, to)) d = at + d.substr(to.size());
          if (op->taken) put_back(to, *op->taken);
          break;
        }
      }
    }
  }

  bool modelling_ = false;
  long seq_ = 0;
  std::map<std::string, std::string> forced_;  // a changed file's bytes as last forced
  std::vector<std::string> dir_paths_;         // by directory number
  std::vector<long> dir_synced_;               // the step of each directory's last sync
  std::vector<Op> ops_;                        // the changes to directories, in order
  mutable std::mutex mutex_;
  std::vector<Watch> watches_;
  std::vector<Call> calls_;
  std::map<int, std::string> paths_;
};

}  // namespace plat
