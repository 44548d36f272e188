// The one place that talks to the operating system: files with sharing modes,
// directories, the clock, child programs and waiting.  Everything above this
// layer calls these functions and never the system directly, so that another
// platform (the Windows build) only needs another implementation of this file.
// The calls on files and directories reach the system through a table that a
// test can replace to make a step fail (platform/file_calls.h).
//
// Sharing modes are stood in for by flock(2) on the open file description,
// taken without blocking right after the open:
//   deny write            LOCK_SH
//   deny read and write   LOCK_EX
//   deny none             no lock, but refused while another opener holds LOCK_EX
// A refusal for sharing reasons is reported as OpenError::Denied.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace plat {

enum class Share { DenyNone, DenyWrite, DenyReadWrite };

// Open flags, independent of the system's own values.
enum OpenFlags : int {
  OPEN_READ = 0x01,
  OPEN_WRITE = 0x02,
  OPEN_READ_WRITE = 0x03,
  OPEN_CREATE = 0x10,
  OPEN_APPEND = 0x20,
  OPEN_TRUNCATE = 0x40,
  // Creates the file and fails when any entry of that name is there already
  // (a file, a directory, a link, a pipe): a new file is never one that
  // someone else put in its place.
  OPEN_NEW = 0x80,
  // Makes a new file for a secret: the open fails when `path` exists, and
  // the file is readable and writable by its owner only (on Windows: a
  // protected access list that names the running user alone).
  OPEN_PRIVATE = 0x100,
  // The file a FileLock holds: no sharing lock is taken at the open (the
  // FileLock takes its own), so a node may open it while another holds it.
  OPEN_LOCK_FILE = 0x200,
};

enum class OpenError { None, Denied, NotFound, Other };

// Opens `path` with `flags` (OpenFlags) and the sharing mode; files are created
// writable by owner and group (the nodes of a BBS usually share a group).  On
// POSIX the program's umask takes the group's write bit off only where it
// takes the group's read bit off too (022 works as 002, 077 stays 077).
// Returns a descriptor >= 0, or -1 with *error set.
int open_file(const std::string& path, int flags, Share share, OpenError* error);
void close_file(int fd);
// Wraps a descriptor from open_file into a buffered stream ("rb", "r+b", ...).
// The sharing lock stays with the descriptor and ends at fclose.
std::FILE* stream_from_fd(int fd, const char* mode);
// A stream that reads `bytes` (for code that parses a file from a stream);
// nullptr when none can be made.  Close it with fclose.
std::FILE* memory_stream(const std::string& bytes);
// The descriptor under a stream (for truncate_fd, file_length_fd).
int stream_descriptor(std::FILE* stream);

long read_at(int fd, int64_t offset, void* buf, size_t len);   // bytes read, -1 on error
long write_at(int fd, int64_t offset, const void* buf, size_t len);  // bytes written, -1 on error
long read_fd(int fd, void* buf, size_t len);
long write_fd(int fd, const void* buf, size_t len);
int64_t file_length_fd(int fd);
[[nodiscard]] bool truncate_fd(int fd, int64_t length);
[[nodiscard]] bool sync_fd(int fd);
// Forces the files at `paths`, written and closed, to the disk at once: a
// batch of files costs about one forced write, not one each.  On Linux one
// syncfs(2) of each file system that holds some of them (a single file gets
// its own fsync, which is cheaper than a whole file system's); where syncfs
// is missing, an fsync of each; on Windows FlushFileBuffers of each.  False
// when any could not be opened or forced.
[[nodiscard]] bool flush_files(const std::vector<std::string>& paths);
// True when the descriptor is a terminal (the local console).
bool is_terminal(int fd);

bool file_exists(const std::string& path);      // any kind of entry
bool is_regular_file(const std::string& path);  // not following links
bool is_directory(const std::string& path);
bool is_symlink(const std::string& path);
// True when nobody but the file's owner may read or write it (POSIX: no
// group or other bits).  Always true on Windows, where the access list that
// OPEN_PRIVATE sets is the safeguard.
bool is_owner_only(const std::string& path);
int64_t file_size(const std::string& path);     // -1 when missing
// The entry's last-modification time in the system's finest unit (a
// directory's changes when an entry is added, removed or renamed); -1 when
// missing.  Only ever compared with an earlier value of the same path.
int64_t modified_stamp(const std::string& path);
// The entry's last-modification time in seconds since 1970 (what a file's
// age is judged by); -1 when missing.
int64_t modified_seconds(const std::string& path);
// A new directory, its name forced in its parent (sync_directory) as it is
// made; false when either failed.
bool make_directory(const std::string& path);
bool make_private_directory(const std::string& path);  // mode 0700
bool remove_file(const std::string& path);
bool remove_tree(const std::string& path);       // a directory and all below it
[[nodiscard]] bool rename_file(const std::string& from, const std::string& to);
// Forces the entries of the directory `path` (the names made, removed or
// renamed in it) to the disk, as an fsync of the directory does on POSIX:
// until then a power cut may undo them, even for a file that was itself
// forced.  Windows keeps no such record apart from the files: there it does
// nothing and is true.
[[nodiscard]] bool sync_directory(const std::string& path);
// Forces the directory that holds the entry `path` (a trailing "/" names
// the directory itself as an entry of its parent).
[[nodiscard]] bool sync_directory_of(const std::string& path);
// The rename that commits a step: renames `from` to `to` and forces the
// directory of `to` (and that of `from`, when another) to the disk, so that
// the new name outlives a power cut.  False when the rename failed (nothing
// changed) or when a directory could not be forced (the rename is made, but
// a power cut may still undo it).
[[nodiscard]] bool rename_durably(const std::string& from, const std::string& to);
// Makes `to` a new file with the bytes of `from`; fails (without touching an
// existing `to`) when `to` exists and `overwrite` is false.
[[nodiscard]] bool copy_file(const std::string& from, const std::string& to, bool overwrite);
// Makes `to` (which must not exist) a file with the bytes of `from`: a second
// name for the same file where the file system allows one, so no byte is
// written, else a copy.  Only for a file that is never changed in place
// afterwards: each name can then be removed on its own, and the bytes of
// one are always those of the other.
[[nodiscard]] bool share_file(const std::string& from, const std::string& to);
std::string make_temp_directory(const std::string& parent, const std::string& prefix);
// The bytes still free for this program on the file system of `path`; -1
// when the system cannot say.
int64_t free_disk_bytes(const std::string& path);

// Names (not paths) of the entries of `dir` that match the DOS-style wildcard
// `pattern` ("*" and "?"), compared without regard to letter case, sorted.
std::vector<std::string> list_directory(const std::string& dir, const std::string& pattern,
                                        bool regular_files_only = true);
// The path of `name` inside `dir`: the exact name when it exists, otherwise
// the first entry whose name matches without regard to letter case, otherwise
// the exact name (which does not exist).  `dir` ends in "/" or is empty.
std::string find_file_nocase(const std::string& dir, const std::string& name);

// Absolute form of a path (the working directory in front of a relative one).
std::string absolute_path(const std::string& path);
std::string current_directory();  // ends in the separator
// The directory of the running program as it was started (from argv[0], or
// the system's record of the executable when argv[0] names no directory);
// ends in "/".
std::string program_directory(const char* argv0);

// The clock.
int64_t now_seconds();                 // seconds since 1970
std::string local_date_mmddyy();       // "MM/DD/YY"
std::string local_time_hhmmss();       // "HH:MM:SS"
struct LocalTime { int year, month, day, hour, minute, second, hundredths, weekday, yearday; };
LocalTime local_time_now();
// The local time of the moment `seconds` since 1970 (hundredths 0).
LocalTime local_time_at(int64_t seconds);
int64_t monotonic_ms();
void sleep_ms(int ms);
// How many times sleep_ms has waited (ms above 0) in this process: lets a
// test show that a step never waits.
int64_t sleeps_so_far();

// Child programs, started from an argument vector without a shell.
struct SpawnResult {
  bool started = false;   // false: the program could not be found or run
  int exit_code = -1;     // the program's exit status when it ended normally
  bool signalled = false;
};
// Runs argv[0] (searched on PATH when it holds no "/"), waits for it.  With
// `quiet` its standard output and error go to /dev/null; standard input is
// always /dev/null, so a child can never read the caller's keys.  With
// `max_file_bytes` of 0 or more no file the child writes can grow past that
// size (the write fails and the child is stopped): an unpacker handed a
// hostile archive can then not fill the disk.  (Windows has no such limit:
// there the files of `workdir` are watched while the child runs, and the
// child is stopped as soon as one of them is larger.)
SpawnResult spawn_wait(const std::vector<std::string>& argv, bool quiet,
                       const std::string& workdir = "", int64_t max_file_bytes = -1);
bool program_on_path(const std::string& name);
// This process's id, and whether a process of id `pid` still runs (one that
// runs under another user counts as running).
int process_id();
bool process_running(int pid);

// Keeps this process out of core dumps from now to its end, for as long as
// a secret may be in its memory: on Linux no core file is written
// (RLIMIT_CORE 0) and the process is not dumpable (PR_SET_DUMPABLE 0, which
// also keeps other processes of the user from reading its memory).  A
// program it starts afterwards is dumpable again.  Windows has no such
// switch for a process: there the call does nothing.
void keep_out_of_core_dumps();
// The command line from which a Windows program's runtime splits exactly
// `argv` again: arguments with spaces or quotes are quoted, and backslashes
// before a quote doubled.  (Windows passes a child one line, not a vector.)
std::string quote_command_line(const std::vector<std::string>& argv);

// The system's own words for an errno value ("Permission denied"); for 0,
// a text that says the system gave none.
std::string error_text(int error);

// An exclusive advisory lock on a lock file, for the short steps that must
// not run on two nodes at once (joining, the day advance).  Blocks with a
// bounded wait; returns false when the lock could not be had in time, or
// when the lock file could not be opened or locked at all (error() tells
// which).  The lock file is opened through the file table, so a test can
// refuse it as a read-only directory would.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool acquire(const std::string& path, int timeout_ms = 10000);
  // Locks only byte `byte` (0 or more) of the lock file, without waiting, so
  // that one file holds a lock for each of many things (a node marks the
  // account its caller plays).  Any other holder of that byte refuses it,
  // in this process too; the lock ends with release() or the process.
  // False with *busy set when the byte is held, with *busy clear when the
  // lock file cannot be used.
  bool try_acquire_byte(const std::string& path, int64_t byte, bool* busy);
  void release();
  bool held() const { return fd_ >= 0; }
  // Why the latest acquire or try_acquire_byte failed: 0 when another
  // holder kept the lock (all the wait), else the errno of the open or the
  // lock that failed (EACCES: the lock file may not be written here).
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace plat
