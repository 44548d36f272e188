// Writing files so that neither a crash nor a full disk leaves one half
// written.
//
// A whole file is replaced by writing the new content beside it
// ("<path>.NEW"), forcing it to the disk, and only then giving it the old
// one's name: a reader finds either the old file or the new one, never a
// mix, and a failure at any step leaves the old file as it was.  An append
// cuts off again whatever part of it a full disk took, and is forced to the
// disk before it counts as done.
#pragma once

#include <string>

// The name the new content has until it replaces `path`.
std::string durable_work_path(const std::string& path);

// Replaces `path` (or makes it) with `bytes`.  False when any step failed;
// `path` is then untouched and no work file is left.
bool replace_file_durably(const std::string& path, const std::string& bytes);

// Writes `bytes` into the work file of `path`, forced to the disk, ready to
// be renamed over `path` by a caller that must hold `path` open meanwhile
// (PLAYER.DAT under its exclusive open).  False, with no work file left,
// when it cannot.
bool write_work_file_durably(const std::string& path, const std::string& bytes);

// Makes `path` as a new file holding `bytes`, forced to the disk; fails
// when anything of that name exists already.
bool write_new_file_durably(const std::string& path, const std::string& bytes);

// Copies `from` to the new file `to` (replacing one of that name when
// `overwrite`) and forces the copy to the disk; false, with no copy left,
// when it cannot.
bool copy_file_durably(const std::string& from, const std::string& to, bool overwrite);

enum class DurableAppend { Ok, OpenFailed, WriteFailed };
// Appends `bytes` to `path` (created when missing) through the shared open
// with its collision retries, in one write, and forces it to the disk.
DurableAppend append_durably(const std::string& path, const std::string& bytes);
