// The memory link: keys fed in ahead by the test, output kept until the test
// takes it, and an od_exit that throws where the program would end.
#include "doorkit/testing/memory_link.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "doorkit/door_kit.h"
#include "doorkit/kit_internal.h"
#include "doorkit/output_buffer.h"
#include "doorkit/screen_model.h"
#include "doorkit/windows.h"

namespace {

struct MemoryLink {
  std::deque<unsigned char> keys;
  std::function<std::string()> answer;
  std::function<void(const std::string&)> watch;
  std::string out;
  std::string unseen;       // sent, not yet read by the caller's screen
  kit::ScreenModel screen;  // the caller's, from the bytes sent
  std::vector<std::string> waited;
  bool in_exit = false;  // od_exit's exit routine is running
};
MemoryLink g_memory;

void memory_send(const char* bytes, size_t length) {
  g_memory.out.append(bytes, length);
  g_memory.unseen.append(bytes, length);
  if (g_memory.watch) g_memory.watch(std::string(bytes, length));
}

std::string screen_text(const kit::ScreenModel& screen) {
  std::string text;
  for (int r = 0; r < kit::MODEL_ROWS; ++r)
    for (int c = 0; c < kit::MODEL_COLUMNS; ++c) text += static_cast<char>(screen.cell(r, c).ch);
  return text;
}

// With no keys left a read that waits would wait for ever: the call ends.
int memory_receive(int timeout_ms) {
  if (timeout_ms != 0) {
    g_memory.screen.feed(g_memory.unseen.data(), g_memory.unseen.size(), od_control.user_avatar);
    g_memory.unseen.clear();
    g_memory.waited.push_back(screen_text(g_memory.screen));
  }
  if (g_memory.keys.empty() && timeout_ms < 0 && g_memory.answer) {
    for (unsigned char c : g_memory.answer()) g_memory.keys.push_back(c);
  }
  if (!g_memory.keys.empty()) {
    int key = g_memory.keys.front();
    g_memory.keys.pop_front();
    return key;
  }
  if (timeout_ms < 0) od_exit(0);
  return -1;
}

// The exit routine runs as in the program, then the test gets the code.  An
// od_exit from inside the routine throws at once, and the guard is cleared
// however the routine ends, so that the next test's end runs it again.
void memory_exit(int code) {
  if (g_memory.in_exit) throw OdExitCalled{code};
  g_memory.in_exit = true;
  try {
    if (od_control.before_exit) od_control.before_exit();
  } catch (...) {
    g_memory.in_exit = false;
    throw;
  }
  g_memory.in_exit = false;
  throw OdExitCalled{code};
}

constexpr kit::LinkOverride kMemoryLink{memory_send, memory_receive, memory_exit};

}  // namespace

namespace kit {

void memory_link_begin() {
  g_memory.screen.reset();
  g_memory.unseen.clear();
  g_memory.waited.clear();
  g_memory.keys.clear();
  g_memory.answer = nullptr;
  g_memory.out.clear();
  link_override_install(&kMemoryLink);
}

void memory_link_feed(const std::string& bytes) {
  for (unsigned char c : bytes) g_memory.keys.push_back(c);
}

std::string memory_link_take() {
  output_flush();
  std::string taken;
  taken.swap(g_memory.out);
  return taken;
}

void memory_link_end() {
  link_override_install(nullptr);
  g_memory.keys.clear();
  g_memory.answer = nullptr;
  g_memory.watch = nullptr;
  g_memory.out.clear();
  g_memory.unseen.clear();
}

}  // namespace kit

void od_test_begin(bool ansi, bool avatar, bool rip) {
  kit::discard_all_windows();
  kit::memory_link_begin();
  od_control.user_ansi = ansi;
  od_control.user_avatar = avatar;
  od_control.user_rip = rip;
  od_control.link = OdLink::Memory;
  kit::terminal_reset();
}

void od_test_feed_keys(const std::string& keys) { kit::memory_link_feed(keys); }

const std::vector<std::string>& od_test_waited_screens() { return g_memory.waited; }

void od_test_answer_waits(std::function<std::string()> answer) { g_memory.answer = std::move(answer); }

void od_test_watch_writes(std::function<void(const std::string&)> watch) { g_memory.watch = std::move(watch); }

std::string od_test_take_output() { return kit::memory_link_take(); }

void od_test_end() {
  kit::discard_all_windows();
  kit::memory_link_end();
  kit::terminal_reset();
}
