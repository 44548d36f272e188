// The table through which the file calls of this layer reach the system.
//
// The programs run on the system's own table and never change it: each file
// call costs one indirect call more.  A test puts its own table in place to
// make one step fail the way a full disk or a failing drive would (the third
// write, a rename, an fsync), on any machine and without the right to mount
// a small file system; platform/file_faults.h is the helper that does so.
//
// Only the calls that open, read, write, size or change files and
// directories are in the table; a FileLock's lock file is opened (and
// closed) through it, but locked by the system directly.  The questions
// about entries (file_exists, list_directory, ...), the clock and child
// programs go to the system directly.  The system's calls use one another without the
// table (copy_file's writes are not write steps of their own), so both
// systems count the same steps for the same work.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

struct FileCalls {
  int (*open_file)(const std::string& path, int flags, Share share, OpenError* error);
  void (*close_file)(int fd);
  std::FILE* (*stream_from_fd)(int fd, const char* mode);
  long (*read_at)(int fd, int64_t offset, void* buf, size_t len);
  long (*write_at)(int fd, int64_t offset, const void* buf, size_t len);
  long (*read_fd)(int fd, void* buf, size_t len);
  long (*write_fd)(int fd, const void* buf, size_t len);
  int64_t (*file_length_fd)(int fd);
  bool (*truncate_fd)(int fd, int64_t length);
  bool (*sync_fd)(int fd);
  bool (*flush_files)(const std::vector<std::string>& paths);
  bool (*make_directory)(const std::string& path);
  bool (*make_private_directory)(const std::string& path);
  bool (*remove_file)(const std::string& path);
  bool (*remove_tree)(const std::string& path);
  bool (*rename_file)(const std::string& from, const std::string& to);
  bool (*sync_directory)(const std::string& path);
  bool (*copy_file)(const std::string& from, const std::string& to, bool overwrite);
  bool (*share_file)(const std::string& from, const std::string& to);
};

// The system's own calls.
const FileCalls& system_file_calls();
// The table in force.
const FileCalls& file_calls();
// Puts `calls` in force and returns the table that was.  `calls` must live
// until it is replaced again.  For tests: the programs never call it.
const FileCalls* set_file_calls(const FileCalls* calls);

}  // namespace plat
