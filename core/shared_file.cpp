// Shared opens with collision retries.  A refusal for sharing reasons
// (another node holds the file) is retried: the first eleven attempts follow
// one another at once, the later ones after a 50 ms wait each, 51 attempts in
// all.  Any other failure (a missing directory, no handles left) is returned
// at once without a notice.
#include "core/shared_file.h"

#include <strings.h>

#include <cstring>

#include "doorkit/door_kit.h"
#include "core/game.h"

namespace {

constexpr int kLastCount = 50;       // failures before the open is given up
constexpr int kFreeRetries = 10;     // failures that are retried without a wait
constexpr int kNoticeFrom = 26;      // collisions from which the notice is shown
constexpr int kRetryWaitMs = COLLISION_WAIT_MS;
constexpr int kStreamTries = 51;
constexpr int kStreamWaitEvery = 10;

OpenAttemptHook attempt_hook = nullptr;

// The wait between two collision retries is real under both rules: without
// it the retries of the Windows build are over within microseconds, and a
// node that merely reads PLAYER.DAT at that moment ends another node's call
// with "ACCESS DENIED".
int collision_wait_ms = kRetryWaitMs;
void collision_wait() { od_sleep(collision_wait_ms); }

struct Attempted {
  int fd = -1;
  int failures = 0;
  bool denied = false;
};

Attempted open_with_retries(const std::string& path, int flags, plat::Share share) {
  Attempted a;
  int attempt = 0;
  for (;;) {
    if (attempt_hook) attempt_hook(++attempt);
    plat::OpenError error = plat::OpenError::None;
    a.fd = plat::open_file(path, flags, share, &error);
    a.denied = (a.fd < 0 && error == plat::OpenError::Denied);
    if (!a.denied) break;
    if (a.failures == kLastCount) {
      a.failures = kLastCount + 1;
      break;
    }
    if (++a.failures > kFreeRetries) collision_wait();
  }
  return a;
}

bool collision_noticed(const Attempted& a) {
  return a.failures >= kNoticeFrom && a.failures <= kLastCount;
}

plat::Share share_for_flags(int flags) {
  if (flags & SHARE_DENY_NONE_FLAG) return plat::Share::DenyNone;
  if (flags == plat::OPEN_READ) return plat::Share::DenyWrite;
  return plat::Share::DenyReadWrite;
}

// Open flags and stream mode text of a text mode such as "r+t" or "wb".
bool stream_mode_flags(const char* mode_text, int* flags, std::string* stdio_mode) {
  if (!mode_text || !*mode_text) return false;
  bool update = std::strchr(mode_text, '+') != nullptr;
  switch (mode_text[0] | 0x20) {
    case 'r': *flags = update ? plat::OPEN_READ_WRITE : plat::OPEN_READ; break;
    case 'w':
      *flags = (update ? plat::OPEN_READ_WRITE : plat::OPEN_WRITE) | plat::OPEN_CREATE |
               plat::OPEN_TRUNCATE;
      break;
    case 'a':
      *flags = (update ? plat::OPEN_READ_WRITE : plat::OPEN_WRITE) | plat::OPEN_CREATE |
               plat::OPEN_APPEND;
      break;
    default: return false;
  }
  *stdio_mode = std::string(1, static_cast<char>(mode_text[0] | 0x20));
  if (update) *stdio_mode += '+';
  return true;
}

}  // namespace

void set_open_attempt_hook(OpenAttemptHook hook) { attempt_hook = hook; }
void set_collision_wait_ms(int ms) { collision_wait_ms = ms; }

int open_shared_handle(const std::string& path, int flags) {
  int open_flags = flags & ~SHARE_DENY_NONE_FLAG;
  Attempted a = open_with_retries(path, open_flags, share_for_flags(flags));
  if (collision_noticed(a))
    od_printf("`bright red`\r\nNOPEN COLLISION - File: %s Count: %d\r\n", path.c_str(), a.failures);
  if (a.denied) od_printf("`Bright Red`\r\nNOPEN: ACCESS DENIED\r\n");
  return a.fd;
}

std::FILE* open_shared_stream(const std::string& path, int extra, int mode) {
  int flags;
  plat::Share share;
  switch (mode) {
    case SHARE_EXCLUSIVE_UPDATE:
      flags = plat::OPEN_READ_WRITE | plat::OPEN_CREATE;
      share = plat::Share::DenyReadWrite;
      break;
    case SHARE_READ:
      flags = plat::OPEN_READ | plat::OPEN_CREATE;
      share = plat::Share::DenyWrite;
      break;
    case SHARE_OPEN_READ:
      flags = plat::OPEN_READ | plat::OPEN_CREATE;
      share = plat::Share::DenyNone;
      break;
    default: return nullptr;
  }
  Attempted a = open_with_retries(path, flags, share);
  if (collision_noticed(a))
    od_printf("\n\r`BRIGHT RED`OPEN COLLISION - File: %s Count: %d\n\r", path.c_str(), a.failures);
  if (a.denied) od_printf("\n\r`BRIGHT RED`NOPEN: ACCESS DENIED\n\r");
  if (a.fd < 0) return nullptr;
  std::FILE* stream = plat::stream_from_fd(a.fd, mode == SHARE_EXCLUSIVE_UPDATE ? "r+b" : "rb");
  if (!stream) plat::close_file(a.fd);
  return stream;
}

std::FILE* open_stream_retry(const std::string& path, char* mode_text, plat::Share share) {
  if (!mode_text) return nullptr;
  // An update open of a missing file creates it instead of failing.
  if (!plat::file_exists(path) &&
      (strcasecmp(mode_text, "r+b") == 0 || strcasecmp(mode_text, "r+t") == 0))
    mode_text[0] = 'w';
  int flags = 0;
  std::string stdio_mode;
  bool known = stream_mode_flags(mode_text, &flags, &stdio_mode);
  for (int attempt = 1; attempt <= kStreamTries; ++attempt) {
    if (attempt_hook) attempt_hook(attempt);
    if (known) {
      int fd = plat::open_file(path, flags, share, nullptr);
      if (fd >= 0) {
        if (std::FILE* stream = plat::stream_from_fd(fd, stdio_mode.c_str())) return stream;
        plat::close_file(fd);
      }
    }
    if (attempt % kStreamWaitEvery == 0) collision_wait();
  }
  od_printf("\n\r`BRIGHT RED`FILE OPEN: ACCESS DENIED\n\r");
  return nullptr;
}

// The DOS build waits (at most 30 seconds); the Windows build returns at once,
// so its animations and collision waits take no time.
void pause_ms(int ms) {
  constexpr int kLongestWait = 30000;
  if (build_rules != BuildRules::Dos || ms <= 0) return;
  od_sleep(ms > kLongestWait ? kLongestWait : ms);
}
