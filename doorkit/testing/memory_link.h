// The memory link of the unit tests: no process, no terminal.  It lives in
// the test library zarlo_doorkit_testing, which the programs never link, and
// reaches the kit only through kit::LinkOverride.
//
// od_test_begin resets the kit to a memory link with the given terminal
// flags; keys come from od_test_feed_keys, bytes sent go to a buffer taken by
// od_test_take_output.  With no keys left, a waiting read ends through od_exit.
// In this mode od_exit runs the exit routine and throws OdExitCalled instead of
// ending the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "doorkit/door_kit.h"

struct OdExitCalled {
  int code;
};
void od_test_begin(bool ansi, bool avatar = false, bool rip = false);
void od_test_feed_keys(const std::string& keys);
// A caller who answers what it sees: once the keys fed are used up, each wait
// for a key (never a look without waiting) asks `answer` for the next keys;
// the door's output up to that wait has been sent by then.  Empty keys end
// the call as running out of keys does.  od_test_begin and od_test_end take
// it away again.
void od_test_answer_waits(std::function<std::string()> answer);
std::string od_test_take_output();
// Hands `watch` the bytes of each write to the caller as it is made (the
// screens a caller is shown between two waits, at the pauses of an
// animation), from the next od_test_begin on, if it is given before; only
// od_test_end takes it away again.
void od_test_watch_writes(std::function<void(const std::string&)> watch);
// The screens the caller was shown at each wait for a key (a key fed ahead
// or not), as text: the 25 rows of 80 one after the other, read from the
// bytes sent by a screen model of the test's own.  od_test_begin starts
// the list afresh.
const std::vector<std::string>& od_test_waited_screens();
void od_test_end();

namespace kit {
// The link alone, for the tests of the kit's own start and end: the terminal
// flags, the screen model and the windows stay as they are.
void memory_link_begin();
void memory_link_feed(const std::string& bytes);
std::string memory_link_take();
void memory_link_end();
}  // namespace kit
