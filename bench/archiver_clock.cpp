// Stands in for zip or unzip (it is called by either name) and times the
// real archiver: runs $ZR_ARCHIVER_DIR/<name> (default /usr/bin) with the
// same arguments and leaves an empty file "<start>-<end>-<pid>-<name>-<archive>"
// (monotonic nanoseconds; the archive's file name, its first argument that
// is no option) in $ZR_ARCHIVER_TIMES.  The file is empty because the game
// runs the unpacker under a file-size limit that holds for this program too.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

long long monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  long long start = monotonic_ns();
  const char* slash = std::strrchr(argv[0], '/');
  std::string name = slash ? slash + 1 : argv[0];
  const char* dir = std::getenv("ZR_ARCHIVER_DIR");
  std::string real = std::string(dir && *dir ? dir : "/usr/bin") + "/" + name;
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    argv[0] = const_cast<char*>(real.c_str());
    execv(real.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  long long end = monotonic_ns();
  if (const char* times = std::getenv("ZR_ARCHIVER_TIMES")) {
    std::string archive;
    for (int i = 1; i < argc && archive.empty(); ++i)
      if (argv[i][0] != '-') {
        const char* base = std::strrchr(argv[i], '/');
        archive = base ? base + 1 : argv[i];
      }
    char path[4096];
    std::snprintf(path, sizeof path, "%s/%lld-%lld-%d-%s-%s", times, start, end, static_cast<int>(getpid()),
                  name.c_str(), archive.c_str());
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) close(fd);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Stopped by a signal (the file-size limit): end the same way, so the
  // game sees what it would have seen.
  signal(WTERMSIG(status), SIG_DFL);
  kill(getpid(), WTERMSIG(status));
  return 128 + WTERMSIG(status);
}
