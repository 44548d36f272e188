// winlaunch: a small Windows "BBS" for tests under Wine.
//
//   winlaunch [-b BYTES] PORTFILE NODEDIR NAME DOOR [ARGS...]
//
// Listens on 127.0.0.1 (a port the system picks, written to PORTFILE once
// the listener is ready), accepts one caller (within 30 seconds), writes
// NODEDIR/DOOR32.SYS for caller NAME with the socket's handle, and starts
// DOOR with ARGS in NODEDIR, the socket inherited.  Its exit code is the
// door's (125 when no caller came, 126 when the door could not start).
// -b sets the send buffer of the caller's socket to BYTES, so that a caller
// who reads nothing fills it soon.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

bool write_text(const std::string& path, const std::string& text) {
  std::string temporary = path + ".new";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok && plat::rename_file(temporary, path);
}

std::string door32_sys(SOCKET caller, const std::string& name) {
  const char* lines[] = {"2", nullptr, "38400", "winlaunch 1.0", "1", nullptr, nullptr, "100", "60", "1", "1"};
  std::string text;
  for (int i = 0; i < 11; ++i) {
    if (i == 1) text += std::to_string(static_cast<unsigned long long>(caller));
    else if (i == 5 || i == 6) text += name;
    else text += lines[i];
    text += "\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int send_buffer = 0;
  if (argc >= 3 && std::string(argv[1]) == "-b") {
    send_buffer = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: winlaunch [-b BYTES] PORTFILE NODEDIR NAME DOOR [ARGS...]\n");
    return 2;
  }
  std::string port_file = argv[1], node_dir = argv[2], name = argv[3];
  for (char& c : node_dir)
    if (c == '/') c = '\\';
  if (node_dir.back() != '\\') node_dir += '\\';
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;

  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = 0;
  int length = sizeof at;
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    std::fprintf(stderr, "winlaunch: cannot listen on 127.0.0.1\n");
    return 2;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT, 0);
  if (!write_text(port_file, std::to_string(ntohs(at.sin_port)) + "\n")) return 2;

  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(listener, &ready);
  timeval wait{30, 0};
  if (select(0, &ready, nullptr, nullptr, &wait) != 1) return 125;
  SOCKET caller = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (caller == INVALID_SOCKET) return 125;
  if (send_buffer > 0)
    setsockopt(caller, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&send_buffer), sizeof send_buffer);
  SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  if (!write_text(node_dir + "DOOR32.SYS", door32_sys(caller, name))) return 2;

  std::vector<std::string> door_argv;
  for (int i = 4; i < argc; ++i) door_argv.emplace_back(argv[i]);
  for (char& c : door_argv[0])
    if (c == '/') c = '\\';
  std::string line = plat::quote_command_line(door_argv);
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(door_argv[0].c_str(), buf.data(), nullptr, nullptr, TRUE, 0, nullptr, node_dir.c_str(),
                      &si, &pi)) {
    std::fprintf(stderr, "winlaunch: cannot start %s (error %lu)\n", door_argv[0].c_str(), GetLastError());
    closesocket(caller);
    return 126;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The BBS, not the door, ends the call.
  closesocket(caller);
  return static_cast<int>(code);
}
