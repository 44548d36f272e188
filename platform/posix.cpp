// The POSIX implementation of the platform layer.  The file calls are
// defined as the system's own (plat::sys), which the table of file_calls.h
// hands the callers' calls to; they use one another directly.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/platform.h"
#include "platform/system_file_calls.h"

namespace plat {

namespace {

constexpr mode_t kFileMode = 0664;
constexpr mode_t kPrivateFileMode = 0600;

// The nodes of a BBS may run the door as different users of one group, so
// what this program makes is writable by the group wherever the umask lets
// the group read it: a umask of 022 works as 002, 027 as 007, and 077 keeps
// everything private.  Set once, before main, so that no file is made under
// the narrower mask; the programs it starts inherit the mask.
mode_t group_writable_mask(mode_t mask) { return (mask & S_IRGRP) ? mask : (mask & ~S_IWGRP); }
[[maybe_unused]] const bool kGroupWritableMask = [] {
  mode_t mask = ::umask(0);
  ::umask(group_writable_mask(mask));
  return true;
}();

int system_flags(int flags) {
  int f = 0;
  switch (flags & OPEN_READ_WRITE) {
    case OPEN_READ: f = O_RDONLY; break;
    case OPEN_WRITE: f = O_WRONLY; break;
    default: f = O_RDWR; break;
  }
  if (flags & OPEN_CREATE) f |= O_CREAT;
  if (flags & OPEN_APPEND) f |= O_APPEND;
  if (flags & OPEN_TRUNCATE) f |= O_TRUNC;
  if (flags & (OPEN_NEW | OPEN_PRIVATE)) f |= O_CREAT | O_EXCL;
  return f | O_CLOEXEC;
}

// Takes the sharing lock of `share` on a freshly opened descriptor.
bool take_share_lock(int fd, Share share) {
  if (share == Share::DenyWrite) return flock(fd, LOCK_SH | LOCK_NB) == 0;
  if (share == Share::DenyReadWrite) return flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Deny none: refused only while another opener denies everything.
  if (flock(fd, LOCK_SH | LOCK_NB) != 0) return false;
  flock(fd, LOCK_UN);
  return true;
}

// True when `path` still names the file open on `fd`.
bool still_named(int fd, const std::string& path) {
  struct stat open_file, named;
  if (fstat(fd, &open_file) != 0 || stat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

int sys::open_file(const std::string& path, int flags, Share share, OpenError* error) {
  if (error) *error = OpenError::None;
  // A truncating open must not empty a file that another opener holds: the
  // file is cut only once the sharing lock has been granted.
  bool truncate = (flags & OPEN_TRUNCATE) != 0;
  mode_t mode = (flags & OPEN_PRIVATE) ? kPrivateFileMode : kFileMode;
  int fd = ::open(path.c_str(), system_flags(flags & ~OPEN_TRUNCATE), mode);
  if (fd < 0) {
    if (error) *error = (errno == ENOENT || errno == ENOTDIR) ? OpenError::NotFound : OpenError::Other;
    return -1;
  }
  if (flags & OPEN_LOCK_FILE) return fd;  // the FileLock locks it itself
  if (!take_share_lock(fd, share)) {
    int e = errno;
    ::close(fd);
    if (error) *error = (e == EWOULDBLOCK || e == EAGAIN) ? OpenError::Denied : OpenError::Other;
    return -1;
  }
  if (!still_named(fd, path)) {
    // A writer renamed a new file into place between the open and the lock:
    // this descriptor holds the old one, which no longer has the name.  It
    // counts as a refusal, so that the collision retry opens the new one.
    ::close(fd);
    if (error) *error = OpenError::Denied;
    return -1;
  }
  if (truncate && ftruncate(fd, 0) != 0) {
    ::close(fd);
    if (error) *error = OpenError::Other;
    return -1;
  }
  return fd;
}

void sys::close_file(int fd) {
  if (fd >= 0) ::close(fd);
}

std::FILE* sys::stream_from_fd(int fd, const char* mode) { return fdopen(fd, mode); }
int stream_descriptor(std::FILE* stream) { return stream ? fileno(stream) : -1; }

std::FILE* memory_stream(const std::string& bytes) {
  // fmemopen refuses an empty buffer.
  if (bytes.empty()) return std::tmpfile();
  return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
}

long sys::read_at(int fd, int64_t offset, void* buf, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = pread(fd, static_cast<char*>(buf) + done, len - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<long>(done);
}

long sys::write_at(int fd, int64_t offset, const void* buf, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = pwrite(fd, static_cast<const char*>(buf) + done, len - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += n;
  }
  return static_cast<long>(done);
}

long sys::read_fd(int fd, void* buf, size_t len) {
  for (;;) {
    ssize_t n = ::read(fd, buf, len);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long sys::write_fd(int fd, const void* buf, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = ::write(fd, static_cast<const char*>(buf) + done, len - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += n;
  }
  return static_cast<long>(done);
}

int64_t sys::file_length_fd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool sys::truncate_fd(int fd, int64_t length) { return ftruncate(fd, length) == 0; }
bool sys::sync_fd(int fd) { return fsync(fd) == 0; }

namespace {

bool fsync_path(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool fsync_each(const std::vector<std::string>& paths) {
  bool ok = true;
  for (const std::string& path : paths) ok = fsync_path(path) && ok;
  return ok;
}

}  // namespace

bool sys::flush_files(const std::vector<std::string>& paths) {
  if (paths.size() <= 1) return fsync_each(paths);
#if defined(__linux__)
  // syncfs writes out every dirty page of the file system, other programs'
  // too, but in one journal commit: for a batch of files that is far less
  // than a commit for each.  Since Linux 5.8 it also reports a write-back
  // error of any file there, so a failure is not lost.
  std::vector<dev_t> synced;
  for (const std::string& path : paths) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (std::find(synced.begin(), synced.end(), st.st_dev) != synced.end()) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int result = syncfs(fd);
    int error = errno;
    ::close(fd);
    if (result != 0 && error == ENOSYS) return fsync_each(paths);
    if (result != 0) return false;
    synced.push_back(st.st_dev);
  }
  return true;
#else
  return fsync_each(paths);
#endif
}

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_owner_only(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
}

int64_t file_size(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_size;
}

int64_t modified_stamp(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t modified_seconds(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool sys::make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0775) == 0; }
bool sys::make_private_directory(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }
bool sys::remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool sys::remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
  DIR* d = opendir(path.c_str());
  if (d) {
    while (dirent* e = readdir(d)) {
      if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
      sys::remove_tree(path + "/" + e->d_name);
    }
    closedir(d);
  }
  return ::rmdir(path.c_str()) == 0;
}

bool sys::rename_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool sys::sync_directory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot force a directory (some network and FUSE
  // ones) says so with EINVAL or EBADF: there is nothing more to force.
  bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EBADF;
  ::close(fd);
  return ok;
}

bool sys::copy_file(const std::string& from, const std::string& to, bool overwrite) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  int out = ::open(to.c_str(), flags, kFileMode);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    long n = sys::read_fd(in, buf, sizeof buf);
    if (n < 0) { ok = false; break; }
    if (n == 0) break;
    if (sys::write_fd(out, buf, n) != n) { ok = false; break; }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

bool sys::share_file(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  // A file system without links, or `from` on another one: a copy does.
  // Any other failure (`to` there, a full disk, no `from`) is a failure.
  switch (errno) {
    case EXDEV:
    case EPERM:
    case EMLINK:
    case ENOTSUP:
    case ENOSYS:
      return sys::copy_file(from, to, false);
    default:
      return false;
  }
}

std::string make_temp_directory(const std::string& parent, const std::string& prefix) {
  std::string tmpl = parent + prefix + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return "";
  return std::string(buf.data()) + "/";
}

int64_t free_disk_bytes(const std::string& path) {
  struct statvfs st;
  if (statvfs(path.empty() ? "." : path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

std::vector<std::string> list_directory(const std::string& dir, const std::string& pattern,
                                        bool regular_files_only) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
    // The entry's type comes with it on most file systems; only a link or
    // an entry of unknown type costs a stat (a netmail directory may hold
    // thousands of messages).
    if (regular_files_only && e->d_type != DT_REG &&
        ((e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) || !is_regular_file(dir + e->d_name)))
      continue;
    names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string find_file_nocase(const std::string& dir, const std::string& name) {
  std::string exact = dir + name;
  if (file_exists(exact)) return exact;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return exact;
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = dir + e->d_name;
      break;
    }
  }
  closedir(d);
  return found.empty() ? exact : found;
}

std::string current_directory() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return "./";
  std::string s = buf;
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string p = path;
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  return current_directory() + p;
}

std::string program_directory(const char* argv0) {
  std::string path = argv0 ? argv0 : "";
  if (path.find('/') == std::string::npos) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    path.assign(buf, n);
  }
  size_t slash = path.rfind('/');
  return path.substr(0, slash + 1);
}

int64_t now_seconds() { return static_cast<int64_t>(::time(nullptr)); }

LocalTime local_time_now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t t = ts.tv_sec;
  struct tm tm;
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,   tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     static_cast<int>(ts.tv_nsec / 10000000),
                   tm.tm_wday,        tm.tm_yday};
}

LocalTime local_time_at(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec,         0,              tm.tm_wday, tm.tm_yday};
}

namespace {
int64_t sleeps = 0;
}  // namespace

void sleep_ms(int ms) {
  if (ms <= 0) return;
  ++sleeps;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t sleeps_so_far() { return sleeps; }

int process_id() { return static_cast<int>(getpid()); }

bool process_running(int pid) {
  if (pid <= 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

// The file that running `name` would start: `name` itself when it holds a
// "/", else the first executable of that name on PATH; "" when none.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string full = dir + "/" + name;
    if (access(full.c_str(), X_OK) == 0 && !is_directory(full)) return full;
    start = end + 1;
  }
  return "";
}

// Everything the child of spawn_wait needs, made before it starts: between
// vfork and exec the child runs in the parent's memory, so it allocates
// nothing and only makes system calls on what is here.
struct ChildPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  const char* workdir = nullptr;  // null: the parent's
  bool quiet = false;
  bool limit_files = false;
  struct rlimit file_limit {};
  const sigset_t* parent_mask = nullptr;
  int status_fd = -1;  // written to when exec fails; closes on exec
};

[[noreturn]] void run_child(const ChildPlan& plan) {
  // A handler of the parent must not run here, in the parent's memory: every
  // caught signal goes back to its default before any can be delivered.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &old) != 0) continue;
    bool caught = (old.sa_flags & SA_SIGINFO) || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN);
    if (caught || sig == SIGPIPE || sig == SIGXFSZ) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigaction(sig, &dfl, nullptr);
    }
  }
  int devnull = ::open("/dev/null", O_RDWR);
  if (devnull >= 0) {
    dup2(devnull, 0);
    if (plan.quiet) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
  }
  if (plan.limit_files && setrlimit(RLIMIT_FSIZE, &plan.file_limit) != 0) _exit(127);
  if (plan.workdir && chdir(plan.workdir) != 0) _exit(127);
  sigprocmask(SIG_SETMASK, plan.parent_mask, nullptr);
  execv(plan.program, plan.argv);
  char failed = 1;
  (void)!::write(plan.status_fd, &failed, 1);
  _exit(127);
}

}  // namespace

bool program_on_path(const std::string& name) { return !find_program(name).empty(); }

void keep_out_of_core_dumps() {
  struct rlimit none {};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// The child is started with vfork: a hub's job holds its whole PLAYER.DAT in
// memory, and copying that process's page tables for every archiver run
// cost as much as the archiver itself.
SpawnResult spawn_wait(const std::vector<std::string>& argv, bool quiet, const std::string& workdir,
                       int64_t max_file_bytes) {
  SpawnResult result;
  if (argv.empty()) return result;
  std::string program = find_program(argv[0]);
  if (program.empty()) return result;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = args.data();
  plan.workdir = workdir.empty() ? nullptr : workdir.c_str();
  plan.quiet = quiet;
  if (max_file_bytes >= 0) {
    if (getrlimit(RLIMIT_FSIZE, &plan.file_limit) != 0) return result;
    rlim_t wanted = static_cast<rlim_t>(max_file_bytes);
    if (plan.file_limit.rlim_max == RLIM_INFINITY || wanted < plan.file_limit.rlim_max) plan.file_limit.rlim_max = wanted;
    plan.file_limit.rlim_cur = plan.file_limit.rlim_max;
    plan.limit_files = true;
  }
  // A pipe that closes on exec tells the parent whether exec succeeded.
  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) return result;
  plan.status_fd = status_pipe[1];
  sigset_t all, parent_mask;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &parent_mask);
  plan.parent_mask = &parent_mask;
  pid_t pid = vfork();
  if (pid == 0) run_child(plan);
  sigprocmask(SIG_SETMASK, &parent_mask, nullptr);
  ::close(status_pipe[1]);
  if (pid < 0) {
    ::close(status_pipe[0]);
    return result;
  }
  char failed = 0;
  long n = sys::read_fd(status_pipe[0], &failed, 1);
  ::close(status_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == 1) return result;
  result.started = true;
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else {
    result.signalled = true;
    result.exit_code = -1;
  }
  return result;
}

FileLock::~FileLock() { release(); }

bool FileLock::acquire(const std::string& path, int timeout_ms) {
  release();
  error_ = 0;
  int fd = plat::open_file(path, OPEN_READ_WRITE | OPEN_CREATE | OPEN_LOCK_FILE, Share::DenyNone, nullptr);
  if (fd < 0) {
    error_ = errno ? errno : EIO;
    return false;
  }
  int64_t deadline = monotonic_ms() + timeout_ms;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = errno;  // no locks on this file system (ENOLCK), say
      plat::close_file(fd);
      return false;
    }
    if (monotonic_ms() >= deadline) {
      plat::close_file(fd);
      return false;
    }
    sleep_ms(20);
  }
  fd_ = fd;
  return true;
}

// An open-file-description lock: unlike a process's record locks it is not
// lost when this process closes another descriptor of the same file, and a
// second open in the same process is refused like another process.
bool FileLock::try_acquire_byte(const std::string& path, int64_t byte, bool* busy) {
  release();
  *busy = false;
  error_ = 0;
  if (byte < 0) return false;
  int fd = plat::open_file(path, OPEN_READ_WRITE | OPEN_CREATE | OPEN_LOCK_FILE, Share::DenyNone, nullptr);
  if (fd < 0) {
    error_ = errno ? errno : EIO;
    return false;
  }
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(byte);
  range.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    *busy = errno == EAGAIN || errno == EACCES;
    if (!*busy) error_ = errno;
    plat::close_file(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::release() {
  if (fd_ >= 0) {
    plat::close_file(fd_);
    fd_ = -1;
  }
}

std::string error_text(int error) { return error ? std::strerror(error) : "the system gave no reason"; }

}  // namespace plat
