// A minimal stand-in for the kit's link layer until the real one is built:
// standard I/O or the memory link, no drop files, no telnet.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "frame/doorkit/kit_internal.h"
#include "frame/doorkit/opendoor.h"
#include "platform/platform.h"

// Bytes go out through link_send and come in through link_receive, and g_memory decides for both
// whether they use standard I/O or the in-memory string and queue. The memory_link functions
// switch that mode and clear both buffers at begin and end, so keys must be fed after begin and
// output taken before end. Running out of input during a wait leads to od_exit, which runs the
// exit hook before leaving.
OdControl od_control;

namespace {
bool g_memory = false;
std::deque<unsigned char> g_keys;
std::string g_out;
}  // namespace

namespace kit {
void link_send(const char* bytes, size_t length) {
  if (g_memory) g_out.append(bytes, length);
  else { fwrite(bytes, 1, length, stdout); fflush(stdout); }
}
// Returns a byte as 0 to 255, or -1 for none. On the memory link a negative timeout with an empty
// queue ends the call; on standard input a zero timeout returns without reading, and end of input
// or a read error ends the call.
int link_receive(int timeout_ms) {
  if (g_memory) {
    if (g_keys.empty()) { if (timeout_ms < 0) od_exit(0); return -1; }
    int k = g_keys.front(); g_keys.pop_front(); return k;
  }
  unsigned char c;
  if (timeout_ms == 0) return -1;
  if (read(0, &c, 1) != 1) od_exit(0);
  return c;
}
void memory_link_begin() { g_memory = true; g_keys.clear(); g_out.clear(); }
void memory_link_feed(const std::string& bytes) { for (unsigned char c : bytes) g_keys.push_back(c); }
std::string memory_link_take() { std::string r; r.swap(g_out); return r; }
bool memory_link_active() { return g_memory; }
void memory_link_end() { g_memory = false; g_keys.clear(); g_out.clear(); }
}  // namespace kit

void od_parse_cmd_line(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-N" || a == "-n") && i + 1 < argc) od_control.node = atoi(argv[++i]);
    else if (a == "-L" || a == "-l") od_control.local_mode = true;
    else if ((a == "-D" || a == "-d") && i + 1 < argc) od_control.drop_path = argv[++i];
    else if (a == "/?" || a == "-?") { printf("-N node  -L local  -D dropfile\n"); exit(1); }
  }
}
void od_parse_cmd_line(const char*) {}
void od_init() {}
void od_exit(int code, bool) {
  if (od_control.before_exit) od_control.before_exit();
  if (g_memory) throw OdExitCalled{code};
  std::exit(code);
}
void od_log_write(const char* text) { if (!g_memory) fprintf(stderr, "LOG: %s\n", text); }
void od_set_statusline(int) {}
int od_spawn(const std::vector<std::string>& argv) {
  auto r = plat::spawn_wait(argv, true);
  // A child that could not be started gives -1 in place of an exit code.
  return r.started ? r.exit_code : -1;
}
