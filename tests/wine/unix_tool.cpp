// zip.exe / unzip.exe for the tests under Wine: Wine has no Info-ZIP of its
// own, so these stand-ins run the host's /usr/bin/zip or /usr/bin/unzip
// with every Windows path of the command line turned into the host's path.
// They exist only in the test build (build-win/testbin) and are found the
// way the game finds the real ones, on the PATH.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using UnixNameFn = char*(__cdecl*)(const wchar_t*);

bool looks_like_path(const std::string& arg) {
  return arg.find('\\') != std::string::npos || (arg.size() >= 2 && arg[1] == ':');
}

std::string unix_path(const std::string& arg) {
  static UnixNameFn fn = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn || !looks_like_path(arg)) return arg;
  std::wstring wide(arg.begin(), arg.end());
  char* converted = fn(wide.c_str());
  if (!converted) return arg;
  std::string result = converted;
  HeapFree(GetProcessHeap(), 0, converted);
  return result;
}

}  // namespace

// Waits for the status file that unix_run leaves; -1 when none came in time.
int wait_for_status(const std::string& windows_path) {
  for (int waited = 0; waited < 120000; waited += 20) {
    if (std::FILE* f = std::fopen(windows_path.c_str(), "r")) {
      int code = -1;
      if (std::fscanf(f, "%d", &code) != 1) code = -1;
      std::fclose(f);
      DeleteFileA(windows_path.c_str());
      return code;
    }
    Sleep(20);
  }
  return -1;
}

int main(int argc, char** argv) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string here = self;
  std::string name = here.substr(here.find_last_of("\\/") + 1);
  here = here.substr(0, here.size() - name.size());
  name = name.substr(0, name.find('.'));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  char temp_dir[MAX_PATH + 1], status[MAX_PATH + 1];
  if (!GetTempPathA(sizeof temp_dir, temp_dir) || !GetTempFileNameA(temp_dir, "zrs", 0, status)) return 126;
  DeleteFileA(status);
  std::vector<std::string> args{here + "unix_run", unix_path(status), "/usr/bin/" + name};
  for (int i = 1; i < argc; ++i) args.push_back(unix_path(argv[i]));
  std::string line = plat::quote_command_line(args);
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(args[0].c_str(), buf.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "%s: cannot start %s\n", name.c_str(), args[0].c_str());
    return 127;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  int code = wait_for_status(status);
  return code < 0 ? 125 : code;
}
