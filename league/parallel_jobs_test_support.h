// Several INBOUND jobs of the real program started at the same moment in one
// game directory (POSIX: fork and exec), for the tests of the league lock.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace league_test {

// Starts `jobs` INBOUND runs of `exe` in `dir` on nodes 1, 2, ... at once
// and waits for them all; each must end with exit code 0.
inline void run_inbound_at_once(const std::string& exe, const std::string& dir, int jobs) {
  std::vector<pid_t> pids;
  for (int i = 0; i < jobs; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string node = std::to_string(i + 1);
      execl(exe.c_str(), exe.c_str(), "INBOUND", "-N", node.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace league_test
