/*
 * Finds helper programs on the search path and runs them as child processes with a time limit. The
 * path found by the first function suits argv[0] of the second, since execv does no search of its
 * own. The parent polls for the end of the child instead of blocking, which is what lets it
 * enforce the deadline.
 */
#include "tests/harness/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace harness {

std::string find_program(const char* name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin:/usr/local/sbin";
  size_t from = 0;
  while (from <= path.size()) {
    size_t to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    std::string candidate = path.substr(from, to - from) + "/" + name;
    // An empty entry, as in "/bin::/usr/bin", has to == from and is skipped; it would otherwise
    // look for the program in the root directory.
    if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return "";
}

namespace {

// When the file can't be opened the descriptor stays as it was inherited.
void redirect(int fd, const std::string& path, int flags) {
  int opened = open(path.empty() ? "/dev/null" : path.c_str(), flags, 0600);
  if (opened < 0) return;
  dup2(opened, fd);
  close(opened);
}

}  // namespace

std::optional<int> run_program(const std::vector<std::string>& argv, const std::string& out,
                               const std::string& err, int timeout_ms) {
  if (argv.empty()) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    setpgid(0, 0);
    redirect(0, "", O_RDONLY);
    redirect(1, out, O_WRONLY | O_CREAT | O_TRUNC);
    redirect(2, err, O_WRONLY | O_CREAT | O_TRUNC);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit rather than exit: the child is a copy of the test process and must not run its exit
    // handlers or flush its buffers a second time.
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that the kill below never misses the group
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The negative number addresses the whole process group. The waitpid after it collects the
      // killed child, so no zombie stays behind.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

}  // namespace harness
