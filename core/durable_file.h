// Writing files so that neither a crash, a power cut nor a full disk leaves
// one half written.
//
// A whole file is replaced by writing the new content beside it
// ("<path>.NEW"), forcing it to the disk, and only then giving it the old
// one's name, a rename whose directory is forced in turn: a reader finds
// either the old file or the new one, never a mix, and a failure at any
// step before the rename leaves the old file as it was.  A new file's
// directory is forced with it, so that its name outlives a power cut too.
// An append cuts off again whatever part of it a full disk took, and is
// forced to the disk before it counts as done.
#pragma once

#include <string>
#include <vector>

// The name the new content has until it replaces `path`.
std::string durable_work_path(const std::string& path);

// Replaces `path` (or makes it) with `bytes`.  False when any step failed;
// no work file is then left, and `path` is untouched unless only the forcing
// of its directory failed (the new content is in place, but a power cut may
// still take it back).  The files of `with`, written in place since they
// were last forced (a record that `bytes` tells of), are forced to the disk
// in the same flush as the new content, with their names, before it takes
// the name.
[[nodiscard]] bool replace_file_durably(const std::string& path, const std::string& bytes,
                                        const std::vector<std::string>& with = {});

// Writes `bytes` into the work file of `path`, forced to the disk, ready to
// be renamed over `path` by a caller that must hold `path` open meanwhile
// (PLAYER.DAT under its exclusive open).  False, with no work file left,
// when it cannot.
[[nodiscard]] bool write_work_file_durably(const std::string& path, const std::string& bytes);

// Makes `path` as a new file holding `bytes`, forced to the disk; fails
// when anything of that name exists already.
[[nodiscard]] bool write_new_file_durably(const std::string& path, const std::string& bytes);

// Copies `from` to the new file `to` (replacing one of that name when
// `overwrite`) and forces the copy to the disk; false, with no copy left,
// when it cannot.
[[nodiscard]] bool copy_file_durably(const std::string& from, const std::string& to, bool overwrite);

enum class DurableAppend { Ok, OpenFailed, WriteFailed };
// Appends `bytes` to `path` (created when missing) through the shared open
// with its collision retries, in one write, and forces it to the disk.
[[nodiscard]] DurableAppend append_durably(const std::string& path, const std::string& bytes);

// Forces the files at `paths`, written in place, to the disk at once
// (plat::flush_files), and their names in their directories, each
// directory once.  False when any of that failed.
[[nodiscard]] bool force_files(const std::vector<std::string>& paths);

// Files made one after another without forcing each to the disk, and then
// forced all at once (plat::flush_files): a batch costs about one forced
// write however many files it holds.  Until flush() has returned true none
// of them may be counted on after a crash -- each may be missing, empty or
// cut short -- so the record that they are whole is written only after it.
class DurableBatch {
 public:
  // Makes `path` as a new file holding `bytes`; fails when anything of that
  // name exists already.  False, with nothing of it left, when it cannot.
  [[nodiscard]] bool write_new(const std::string& path, const std::string& bytes);
  // Copies `from` to the new file `to` (replacing one of that name when
  // `overwrite`).  False, with no copy left, when it cannot.
  [[nodiscard]] bool copy(const std::string& from, const std::string& to, bool overwrite);
  // Gives the new file `to` the bytes of `from` as plat::share_file does (a
  // second name where it can): for copies of a file never changed again.
  [[nodiscard]] bool share(const std::string& from, const std::string& to);
  // Forces `path`, a file the batch did not make (one another program has
  // just rewritten in place), with the batch's own; a failed flush leaves
  // it where it is.
  void force_too(const std::string& path);
  // Forces every file of the batch to the disk, and the directory of each
  // (once for all files in one directory).  False when that failed: every
  // file the batch made is then removed, since none can be trusted.
  [[nodiscard]] bool flush();
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> others_;  // forced with the batch, not its own
};
