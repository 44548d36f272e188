#include "core/durable_file.h"

#include <algorithm>

#include "core/shared_file.h"
#include "platform/platform.h"

namespace {

// Writes `bytes` as the whole content of the new or emptied file `path`,
// forced to the disk unless `sync` is false; false (with the file removed)
// when any part fails.
bool write_and_sync(const std::string& path, const std::string& bytes, int flags, bool sync = true) {
  plat::OpenError error;
  int fd = plat::open_file(path, flags, plat::Share::DenyReadWrite, &error);
  if (fd < 0) return false;
  bool ok = plat::write_fd(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  ok = ok && (!sync || plat::sync_fd(fd));
  plat::close_file(fd);
  if (!ok) plat::remove_file(path);
  return ok;
}

constexpr int kWorkFileFlags = plat::OPEN_WRITE | plat::OPEN_CREATE | plat::OPEN_TRUNCATE;

std::string directory_part(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// Forces the directory of each of `paths` once, but for those of `done`.
bool sync_directories_of(const std::vector<std::string>& paths, std::vector<std::string> done = {}) {
  bool ok = true;
  for (const std::string& path : paths) {
    std::string dir = directory_part(path);
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    done.push_back(dir);
    ok = plat::sync_directory_of(path) && ok;
  }
  return ok;
}

}  // namespace

std::string durable_work_path(const std::string& path) { return path + ".NEW"; }

bool write_work_file_durably(const std::string& path, const std::string& bytes) {
  return write_and_sync(durable_work_path(path), bytes, kWorkFileFlags);
}

bool replace_file_durably(const std::string& path, const std::string& bytes, const std::vector<std::string>& with) {
  std::string work = durable_work_path(path);
  if (with.empty()) {
    if (!write_work_file_durably(path, bytes)) return false;
  } else {
    std::vector<std::string> forced = with;
    forced.push_back(work);
    if (!write_and_sync(work, bytes, kWorkFileFlags, false)) return false;
    // The rename below forces the work file's directory.
    if (!plat::flush_files(forced) || !sync_directories_of(with, {directory_part(work)})) {
      plat::remove_file(work);
      return false;
    }
  }
  if (plat::rename_durably(work, path)) return true;
  plat::remove_file(work);  // left only when the rename itself failed
  return false;
}

bool write_new_file_durably(const std::string& path, const std::string& bytes) {
  if (!write_and_sync(path, bytes, plat::OPEN_WRITE | plat::OPEN_NEW)) return false;
  return plat::sync_directory_of(path);
}

bool copy_file_durably(const std::string& from, const std::string& to, bool overwrite) {
  if (!plat::copy_file(from, to, overwrite)) return false;
  plat::OpenError error;
  int fd = plat::open_file(to, plat::OPEN_READ_WRITE, plat::Share::DenyReadWrite, &error);
  bool ok = fd >= 0 && plat::sync_fd(fd);
  if (fd >= 0) plat::close_file(fd);
  ok = ok && plat::sync_directory_of(to);
  if (!ok) plat::remove_file(to);
  return ok;
}

DurableAppend append_durably(const std::string& path, const std::string& bytes) {
  int fd = open_shared_handle(path, plat::OPEN_WRITE | plat::OPEN_APPEND | plat::OPEN_CREATE);
  if (fd < 0) return DurableAppend::OpenFailed;
  int64_t before = plat::file_length_fd(fd);
  bool whole = plat::write_fd(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  whole = whole && plat::sync_fd(fd);
  // An empty file may be one this append made: its name is forced too.
  whole = whole && (before != 0 || plat::sync_directory_of(path));
  // The record after this one must start where this one ends: whatever part
  // of it reached the file goes again.
  // The append has failed either way; a cut that fails too leaves the torn
  // part, which the callers cut off before their next append, as a crash's.
  if (!whole && before >= 0) (void)plat::truncate_fd(fd, before);
  plat::close_file(fd);
  return whole ? DurableAppend::Ok : DurableAppend::WriteFailed;
}

bool DurableBatch::write_new(const std::string& path, const std::string& bytes) {
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_NEW, plat::Share::DenyReadWrite, &error);
  if (fd < 0) return false;
  bool ok = plat::write_fd(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
  plat::close_file(fd);
  if (!ok) {
    plat::remove_file(path);
    return false;
  }
  // Recorded only once the file is whole, so a failed flush() never removes a file this batch did
  // not make, such as one that already held the name.
  paths_.push_back(path);
  return true;
}

bool DurableBatch::copy(const std::string& from, const std::string& to, bool overwrite) {
  if (!plat::copy_file(from, to, overwrite)) return false;
  paths_.push_back(to);
  return true;
}

bool DurableBatch::share(const std::string& from, const std::string& to) {
  if (!plat::share_file(from, to)) return false;
  paths_.push_back(to);
  return true;
}

void DurableBatch::force_too(const std::string& path) { others_.push_back(path); }

bool force_files(const std::vector<std::string>& paths) {
  return paths.empty() || (plat::flush_files(paths) && sync_directories_of(paths));
}

bool DurableBatch::flush() {
  std::vector<std::string> all = paths_;
  all.insert(all.end(), others_.begin(), others_.end());
  if (force_files(all)) return true;
  for (const std::string& path : paths_) plat::remove_file(path);
  paths_.clear();
  return false;
}
