// No core dump may hold the secret key: once a run has the key in memory
// (KEYGEN making it, a job reading it to sign) its process writes no core
// file and is not dumpable.  Linux only (it forks and asks the kernel).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "core/game.h"
#include "doorkit/testing/memory_link.h"
#include "gamesdk/league_keys.h"
#include "tests/harness/unit_game_dir.h"
#include "gamesdk/site.h"
#include "frame/keygen.h"
#include "frame/kit_report.h"
#include "frame/run_state.h"

namespace {

class LeagueKeyDumps : public UnitGameDir {
 protected:
  void SetUp() override {
    UnitGameDir::SetUp();
    std::strcpy(run_site().config.this_bbs_address, "1:1/2");
  }
  void keygen() {
    make_league_key(run_site(), kit_report());
    od_test_take_output();
  }
};

// What a child process that starts dumpable, with as much room for a core
// file as the machine allows, is after `step`: bit 0 still dumpable, bit 1
// still allowed a core file; -1 when the child could not be made so or did
// not end normally.
int dump_state_after(const std::function<void()>& step) {
  pid_t child = fork();
  if (child == 0) {
    struct rlimit core {};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    if (setrlimit(RLIMIT_CORE, &core) != 0 || prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0 ||
        prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1)
      _exit(100);
    step();
    getrlimit(RLIMIT_CORE, &core);
    _exit((prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1 ? 1 : 0) | (core.rlim_cur != 0 ? 2 : 0));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(LeagueKeyDumps, NoCoreDumpOnceTheSecretKeyIsInMemory) {
  struct rlimit core {};
  getrlimit(RLIMIT_CORE, &core);
  ASSERT_EQ(dump_state_after([] {}), core.rlim_max != 0 ? 3 : 1) << "the child starts dumpable";
  struct Case {
    const char* what;
    std::function<void()> step;
  } cases[] = {
      {"KEYGEN making the key", [this] { keygen(); }},
      {"the key read to sign", [] {
         SecretKey s;
         PublicKey p{};
         read_league_key(&s, &p);
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_state_after(c.step), 0) << c.what;
  ASSERT_TRUE(exists("QEL_ZR.KEY"));
}

}  // namespace
