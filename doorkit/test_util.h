// Small helpers of the kit's own tests: a fresh directory per test and a
// forked child for whatever ends the process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace kit_test {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string parent = base && *base ? base : "/tmp";
    if (parent.back() != '/') parent += '/';
    path_ = plat::make_temp_directory(parent, "zr_kit_");
  }
  ~TempDir() {
    if (!path_.empty()) plat::remove_tree(path_);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits for the child `pid` and returns its exit code (or 128 + signal, or
// -1 when it did not end within `timeout_ms`, after which it is killed).
inline int wait_for_child(pid_t pid, int timeout_ms = 10000) {
  int status = 0;
  int64_t until = plat::monotonic_ms() + timeout_ms;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (plat::monotonic_ms() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    plat::sleep_ms(5);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -3;
}

// Runs `body` in a forked child and returns as wait_for_child does.
inline int run_in_child(const std::function<void()>& body, int timeout_ms = 10000) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  return wait_for_child(pid, timeout_ms);
}

}  // namespace kit_test
