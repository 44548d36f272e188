// Fuzz entry for the sysop's display files: any bytes as an .ANS, .AVT and
// .ASC file, sent by the kit to an ANSI, an AVATAR and a plain caller.  The
// kit's screen model interprets every byte; its cursor must stay on the grid.
#include <cstdint>
#include <cstdlib>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz::work_dir();
  struct Terminal {
    bool ansi, avatar;
    const char* name;
  };
  for (Terminal t : {Terminal{true, false, "FZ.ANS"}, Terminal{true, true, "FZ.AVT"},
                     Terminal{false, false, "FZ.ASC"}}) {
    fuzz::put_file(t.name, data, size);
    od_test_begin(t.ansi, t.avatar);
    (void)od_send_file((dir + t.name).c_str());
    fuzz::discard_output();
    if (od_cursor_row() < 1 || od_cursor_row() > 25 || od_cursor_column() < 1 || od_cursor_column() > 80)
      std::abort();
  }
  return 0;
}
