// The system's own file calls, which each system's part of this layer
// (posix.cpp, win32.cpp) defines.  Only the table of platform/file_calls.h
// and the system parts themselves call them; everything else goes through
// the table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat::sys {

int open_file(const std::string& path, int flags, Share share, OpenError* error);
void close_file(int fd);
std::FILE* stream_from_fd(int fd, const char* mode);
long read_at(int fd, int64_t offset, void* buf, size_t len);
long write_at(int fd, int64_t offset, const void* buf, size_t len);
long read_fd(int fd, void* buf, size_t len);
long write_fd(int fd, const void* buf, size_t len);
int64_t file_length_fd(int fd);
bool truncate_fd(int fd, int64_t length);
bool sync_fd(int fd);
bool flush_files(const std::vector<std::string>& paths);
bool make_directory(const std::string& path);
bool make_private_directory(const std::string& path);
bool remove_file(const std::string& path);
bool remove_tree(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);
bool sync_directory(const std::string& path);
bool copy_file(const std::string& from, const std::string& to, bool overwrite);
bool share_file(const std::string& from, const std::string& to);

}  // namespace plat::sys
