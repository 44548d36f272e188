// Opening the files that all nodes share, with sharing modes and collision
// retries, and the program's millisecond wait.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

// Stream modes of open_shared_stream.
constexpr int SHARE_EXCLUSIVE_UPDATE = 16;  // "r+b", created if missing, deny read and write
constexpr int SHARE_READ = 0;               // "rb", created if missing, deny write
constexpr int SHARE_OPEN_READ = 64;         // "rb", created if missing, deny none

// Flag bit of open_shared_handle asking for deny none.
constexpr int SHARE_DENY_NONE_FLAG = 0x1000;

// `flags` are plat::OpenFlags, optionally with SHARE_DENY_NONE_FLAG.
int open_shared_handle(const std::string& path, int flags);
std::FILE* open_shared_stream(const std::string& path, int extra, int mode);
std::FILE* open_stream_retry(const std::string& path, char* mode_text, plat::Share share);
void pause_ms(int ms);

// Called before every open attempt of the three routines above with the
// attempt's number (from 1); for tests that must act between attempts.
// nullptr (the default) calls nothing.
using OpenAttemptHook = void (*)(int attempt);
void set_open_attempt_hook(OpenAttemptHook hook);

// The wait between the later collision retries: 50 ms under both rules (the
// Windows build's pause_ms would not wait at all).  Tests that run the
// retries out on purpose may shorten it.
constexpr int COLLISION_WAIT_MS = 50;
void set_collision_wait_ms(int ms);
