// Child programs (the archivers): started from an argument vector, never
// through a shell.  The child's input is /dev/null and its output is thrown
// away, so it can neither read the caller's keys nor write on the caller's
// screen; the caller's socket is closed on exec.
#include <cstdio>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "platform/platform.h"

int od_spawn(const std::vector<std::string>& argv) { return od_spawn(argv, -1, ""); }

int od_spawn(const std::vector<std::string>& argv, int64_t max_file_bytes, const std::string& directory) {
  kit::output_flush();
  std::fflush(nullptr);
  plat::SpawnResult r = plat::spawn_wait(argv, true, directory, max_file_bytes);
  if (!r.started) return -1;
  return r.exit_code;
}
