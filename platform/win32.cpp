// The Windows implementation of the platform layer (32-bit console program,
// MinGW-w64).  Descriptors are the C runtime's, so that a descriptor can be
// wrapped into a stream as on POSIX.  The sharing modes are the system's own:
// a conflicting open fails with a sharing violation, which is "access
// denied" for the callers' collision retries.  The rest of the program
// writes paths with "/"; they are handed to the system with "\".
// The file calls are defined as the system's own (plat::sys), which the
// table of file_calls.h hands the callers' calls to; they use one another
// directly.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <aclapi.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "platform/platform.h"
#include "platform/system_file_calls.h"

namespace plat {

namespace {

std::string native(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

int system_flags(int flags) {
  int f = 0;
  switch (flags & OPEN_READ_WRITE) {
    case OPEN_READ: f = _O_RDONLY; break;
    case OPEN_WRITE: f = _O_WRONLY; break;
    default: f = _O_RDWR; break;
  }
  if (flags & OPEN_CREATE) f |= _O_CREAT;
  if (flags & OPEN_APPEND) f |= _O_APPEND;
  if (flags & OPEN_TRUNCATE) f |= _O_TRUNC;
  if (flags & (OPEN_NEW | OPEN_PRIVATE)) f |= _O_CREAT | _O_EXCL;
  // Binary, and never inherited by a child program.
  return f | _O_BINARY | _O_NOINHERIT;
}

// Gives the new, still empty file `path` a protected access list with one
// entry, full access for the running user, so that neither the access list
// of its directory nor other users reach it.  Best effort: a file system
// without access lists (FAT) keeps what it has.
void make_owner_only(const std::string& path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    CloseHandle(token);
    return;
  }
  CloseHandle(token);
  const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  EXPLICIT_ACCESSA entry = {};
  entry.grfAccessPermissions = GENERIC_ALL;
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
  entry.Trustee.ptstrName = static_cast<LPSTR>(user->User.Sid);
  PACL acl = nullptr;
  if (SetEntriesInAclA(1, &entry, nullptr, &acl) != ERROR_SUCCESS) return;
  std::string name = native(path);
  SetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                        nullptr);
  LocalFree(acl);
}

int share_flag(Share share) {
  switch (share) {
    case Share::DenyWrite: return _SH_DENYWR;
    case Share::DenyReadWrite: return _SH_DENYRW;
    default: return _SH_DENYNO;
  }
}

DWORD attributes(const std::string& path) { return GetFileAttributesA(native(path).c_str()); }

// DOS-style wildcard match ("*" and "?"), without regard to letter case.
bool wildcard_match(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Calls `f` with every entry of `dir` except "." and "..".
template <typename F>
void for_each_entry(const std::string& dir, F f) {
  std::string base = dir.empty() ? std::string(".\\") : native(dir);
  if (!is_separator(base.back())) base += '\\';
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA((base + "*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!std::strcmp(data.cFileName, ".") || !std::strcmp(data.cFileName, "..")) continue;
    f(data);
  } while (FindNextFileA(h, &data));
  FindClose(h);
}

bool has_directory_part(const std::string& name) {
  return name.find_first_of("/\\:") != std::string::npos;
}

bool has_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  size_t sep = name.find_last_of("/\\");
  return dot != std::string::npos && (sep == std::string::npos || dot > sep);
}

bool is_program_file(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The full path of a program: a name with a directory as it stands; a bare
// name beside this program first, then along PATH (never the working
// directory, where a caller's upload could sit).  ".exe" is tried when the
// name has no extension.  Empty when not found.
std::string resolve_program(const std::string& name) {
  auto try_path = [](const std::string& path) -> std::string {
    if (is_program_file(path)) return native(path);
    if (!has_extension(path) && is_program_file(path + ".exe")) return native(path + ".exe");
    return "";
  };
  if (name.empty()) return "";
  if (has_directory_part(name)) return try_path(name);
  std::string found = try_path(program_directory(nullptr) + name);
  if (!found.empty()) return found;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "";
  size_t start = 0;
  while (start < p.size()) {
    size_t end = p.find(';', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (!is_separator(dir.back())) dir += '\\';
      found = try_path(dir + name);
      if (!found.empty()) return found;
    }
    start = end + 1;
  }
  return "";
}

}  // namespace

int sys::open_file(const std::string& path, int flags, Share share, OpenError* error) {
  if (error) *error = OpenError::None;
  int fd = -1;
  errno_t e = _sopen_s(&fd, native(path).c_str(), system_flags(flags), share_flag(share),
                       _S_IREAD | _S_IWRITE);
  if (e == 0 && fd >= 0) {
    if (flags & OPEN_PRIVATE) make_owner_only(path);
    return fd;
  }
  const unsigned long os = _doserrno;
  const bool held = os == ERROR_SHARING_VIOLATION || os == ERROR_LOCK_VIOLATION;
  // Held by another opener: as POSIX says it, with no reason of the system's to show.
  if (held) errno = EWOULDBLOCK;
  if (error) {
    if (held)
      *error = OpenError::Denied;
    else if (e == ENOENT || os == ERROR_FILE_NOT_FOUND || os == ERROR_PATH_NOT_FOUND) *error = OpenError::NotFound;
    else *error = OpenError::Other;
  }
  return -1;
}

void sys::close_file(int fd) {
  if (fd >= 0) _close(fd);
}

std::FILE* sys::stream_from_fd(int fd, const char* mode) { return _fdopen(fd, mode); }
int stream_descriptor(std::FILE* stream) { return stream ? _fileno(stream) : -1; }

std::FILE* memory_stream(const std::string& bytes) {
  // A temporary file that goes away with its last handle (the runtime's
  // tmpfile wants to write in the drive's root directory).
  char dir[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n > MAX_PATH || !GetTempFileNameA(dir, "zr", 0, name)) return nullptr;
  int fd = -1;
  if (_sopen_s(&fd, name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT, _SH_DENYNO,
               _S_IREAD | _S_IWRITE) != 0) {
    DeleteFileA(name);
    return nullptr;
  }
  if (!bytes.empty() && sys::write_fd(fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) {
    _close(fd);
    return nullptr;
  }
  _lseeki64(fd, 0, SEEK_SET);
  std::FILE* f = _fdopen(fd, "rb");
  if (!f) _close(fd);
  return f;
}

long sys::read_at(int fd, int64_t offset, void* buf, size_t len) {
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  size_t done = 0;
  while (done < len) {
    int n = _read(fd, static_cast<char*>(buf) + done, static_cast<unsigned>(len - done));
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return static_cast<long>(done);
}

long sys::write_at(int fd, int64_t offset, const void* buf, size_t len) {
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return sys::write_fd(fd, buf, len);
}

long sys::read_fd(int fd, void* buf, size_t len) {
  return _read(fd, buf, static_cast<unsigned>(std::min<size_t>(len, 1u << 30)));
}

long sys::write_fd(int fd, const void* buf, size_t len) {
  size_t done = 0;
  while (done < len) {
    int n = _write(fd, static_cast<const char*>(buf) + done, static_cast<unsigned>(len - done));
    if (n <= 0) return -1;
    done += n;
  }
  return static_cast<long>(done);
}

int64_t sys::file_length_fd(int fd) { return _filelengthi64(fd); }
bool sys::truncate_fd(int fd, int64_t length) { return _chsize_s(fd, length) == 0; }
bool sys::sync_fd(int fd) { return _commit(fd) == 0; }

// Windows has no flush of a whole volume short of administrator rights:
// each file is flushed on its own.
bool sys::flush_files(const std::vector<std::string>& paths) {
  bool ok = true;
  for (const std::string& path : paths) {
    HANDLE h = CreateFileA(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ok = false;
      continue;
    }
    if (!FlushFileBuffers(h)) ok = false;
    CloseHandle(h);
  }
  return ok;
}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

bool file_exists(const std::string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool is_regular_file(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool is_directory(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_owner_only(const std::string&) { return true; }

bool is_symlink(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

int64_t file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(native(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int64_t modified_stamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(native(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

int64_t modified_seconds(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(native(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  // FILETIME counts 100-nanosecond steps from 1601.
  constexpr int64_t kStepsPerSecond = 10000000;
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  int64_t steps = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return steps / kStepsPerSecond - kSecondsFrom1601To1970;
}

bool sys::make_directory(const std::string& path) { return CreateDirectoryA(native(path).c_str(), nullptr) != 0; }
bool sys::make_private_directory(const std::string& path) { return sys::make_directory(path); }
bool sys::remove_file(const std::string& path) { return DeleteFileA(native(path).c_str()) != 0; }

bool sys::remove_tree(const std::string& path) {
  DWORD a = attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  std::string p = native(path);
  while (p.size() > 1 && is_separator(p.back())) p.pop_back();
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) return RemoveDirectoryA(p.c_str()) != 0;
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    return DeleteFileA(p.c_str()) != 0;
  }
  std::vector<std::string> names;
  for_each_entry(p, [&](const WIN32_FIND_DATAA& d) { names.emplace_back(d.cFileName); });
  for (const std::string& n : names) sys::remove_tree(p + "\\" + n);
  return RemoveDirectoryA(p.c_str()) != 0;
}

// Windows gives no way to force a directory on its own: nothing to do.
bool sys::sync_directory(const std::string&) { return true; }

bool sys::rename_file(const std::string& from, const std::string& to) {
  // As on POSIX, an existing target is replaced.
  return MoveFileExA(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool sys::copy_file(const std::string& from, const std::string& to, bool overwrite) {
  int in = sys::open_file(from, OPEN_READ, Share::DenyNone, nullptr);
  if (in < 0) return false;
  int out = -1;
  int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (overwrite ? _O_TRUNC : _O_EXCL);
  if (_sopen_s(&out, native(to).c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
    _close(in);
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
  _close(in);
  if (_close(out) != 0) ok = false;
  if (!ok) sys::remove_file(to);
  return ok;
}

bool sys::share_file(const std::string& from, const std::string& to) {
  if (CreateHardLinkA(native(to).c_str(), native(from).c_str(), nullptr)) return true;
  // FAT and network drives without links, another drive, a file with the
  // most links NTFS allows: a copy does.  Anything else is a failure.
  switch (GetLastError()) {
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_TOO_MANY_LINKS:
      return sys::copy_file(from, to, false);
    default:
      return false;
  }
}

std::string make_temp_directory(const std::string& parent, const std::string& prefix) {
  static unsigned counter = 0;
  unsigned seed = static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u ^
                  static_cast<unsigned>(GetTickCount()) ^ (++counter * 40503u);
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = parent + prefix;
    unsigned v = seed + attempt * 7919u + counter;
    for (int i = 0; i < 6; ++i) {
      name += letters[v % 36];
      v = v / 36 + (v % 7) * 1000003u;
    }
    if (CreateDirectoryA(native(name).c_str(), nullptr)) return name + "/";
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    seed = seed * 1103515245u + 12345u;
  }
  return "";
}

int64_t free_disk_bytes(const std::string& path) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(native(path.empty() ? "." : path).c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

std::vector<std::string> list_directory(const std::string& dir, const std::string& pattern,
                                        bool regular_files_only) {
  std::vector<std::string> names;
  for_each_entry(dir, [&](const WIN32_FIND_DATAA& d) {
    if (!wildcard_match(pattern.c_str(), d.cFileName)) return;
    if (regular_files_only && (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                                     FILE_ATTRIBUTE_DEVICE)))
      return;
    names.emplace_back(d.cFileName);
  });
  std::sort(names.begin(), names.end());
  return names;
}

std::string find_file_nocase(const std::string& dir, const std::string& name) {
  std::string exact = dir + name;
  if (file_exists(exact)) return exact;
  std::string found;
  for_each_entry(dir, [&](const WIN32_FIND_DATAA& d) {
    if (found.empty() && _stricmp(d.cFileName, name.c_str()) == 0) found = dir + d.cFileName;
  });
  return found.empty() ? exact : found;
}

std::string current_directory() {
  char buf[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  if (n == 0 || n >= sizeof buf) return ".\\";
  std::string s(buf, n);
  if (!is_separator(s.back())) s += '\\';
  return s;
}

std::string absolute_path(const std::string& path) {
  std::string p = native(path);
  if (p.size() >= 2 && (p[1] == ':' || (p[0] == '\\' && p[1] == '\\'))) return p;
  if (!p.empty() && p[0] == '\\') return p;
  while (p.rfind(".\\", 0) == 0) p.erase(0, 2);
  return current_directory() + p;
}

std::string program_directory(const char* argv0) {
  std::string started = argv0 ? argv0 : "";
  size_t named = started.find_last_of("/\\");
  if (named != std::string::npos) return started.substr(0, named + 1);
  // Started by a bare name: the system knows where the program is.
  char buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return ".\\";
  std::string path(buf, n);
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string(".\\") : path.substr(0, sep + 1);
}

int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

LocalTime local_time_now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_hour = 12;  // only the day of the year is wanted from mktime
  tm.tm_isdst = -1;
  std::mktime(&tm);
  return LocalTime{st.wYear, st.wMonth,  st.wDay,  st.wHour,     st.wMinute,
                   st.wSecond, st.wMilliseconds / 10, st.wDayOfWeek, tm.tm_yday};
}

LocalTime local_time_at(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_s(&tm, &t);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec,         0,              tm.tm_wday, tm.tm_yday};
}

namespace {
int64_t sleeps = 0;
}  // namespace

void sleep_ms(int ms) {
  if (ms <= 0) return;
  ++sleeps;
  Sleep(static_cast<DWORD>(ms));
}

int64_t sleeps_so_far() { return sleeps; }

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

bool process_running(int pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

bool program_on_path(const std::string& name) { return !resolve_program(name).empty(); }

void keep_out_of_core_dumps() {}

namespace {

// The sizes of the files of a directory, by name.
std::map<std::string, int64_t> file_sizes(const std::string& dir) {
  std::map<std::string, int64_t> sizes;
  for (const std::string& name : list_directory(dir, "*", true)) sizes[name] = file_size(dir + "\\" + name);
  return sizes;
}

// True when a file of `dir` that the child made or changed (one not in
// `before` as it was) is larger than `limit` bytes.
bool file_grown_past(const std::string& dir, const std::map<std::string, int64_t>& before, int64_t limit) {
  for (const auto& [name, size] : file_sizes(dir)) {
    auto old = before.find(name);
    if (size > limit && (old == before.end() || old->second != size)) return true;
  }
  return false;
}

// Waits for the child; with a size limit, looks at the files of its working
// directory every few milliseconds and stops it once one it wrote is too
// large.
bool wait_for_child(HANDLE process, const std::string& workdir, const std::map<std::string, int64_t>& before,
                    int64_t max_file_bytes) {
  if (max_file_bytes < 0 || workdir.empty()) {
    WaitForSingleObject(process, INFINITE);
    return true;
  }
  constexpr DWORD kWatchEveryMs = 5;
  while (WaitForSingleObject(process, kWatchEveryMs) == WAIT_TIMEOUT) {
    if (file_grown_past(workdir, before, max_file_bytes)) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
      return false;
    }
  }
  return !file_grown_past(workdir, before, max_file_bytes);
}

}  // namespace

SpawnResult spawn_wait(const std::vector<std::string>& argv, bool quiet, const std::string& workdir,
                       int64_t max_file_bytes) {
  SpawnResult result;
  if (argv.empty()) return result;
  std::string program = resolve_program(argv[0]);
  if (program.empty()) return result;
  std::string line = quote_command_line(argv);
  std::vector<char> line_buf(line.begin(), line.end());
  line_buf.push_back('\0');

  // The child's input is the null device, so it can never read the
  // caller's keys; with `quiet` its output goes there too.  Only these
  // handles are inheritable: the program's own files and the caller's
  // socket are opened without inheritance.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE null_in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE null_out = INVALID_HANDLE_VALUE;
  if (quiet)
    null_out = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_in;
  si.hStdOutput = quiet ? null_out : GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = quiet ? null_out : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  std::string dir = workdir.empty() ? std::string() : native(workdir);
  std::map<std::string, int64_t> before;
  if (max_file_bytes >= 0 && !dir.empty()) before = file_sizes(dir);
  BOOL ok = CreateProcessA(program.c_str(), line_buf.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
  if (!ok) return result;
  bool within = wait_for_child(pi.hProcess, dir, before, max_file_bytes);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  result.started = true;
  result.exit_code = static_cast<int>(code);
  if (!within) {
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
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  int64_t deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    OVERLAPPED at{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
    if (monotonic_ms() >= deadline) {
      plat::close_file(fd);
      return false;
    }
    sleep_ms(20);
  }
  fd_ = fd;
  return true;
}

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
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(byte & 0xffffffff);
  at.OffsetHigh = static_cast<DWORD>(byte >> 32);
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD error = GetLastError();
    *busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    if (!*busy) error_ = EIO;
    plat::close_file(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FileLock::release() {
  if (fd_ >= 0) {
    // The lock ends with the handle.
    plat::close_file(fd_);
    fd_ = -1;
  }
}

std::string error_text(int error) { return error ? std::strerror(error) : "the system gave no reason"; }

}  // namespace plat
