// The league signing keys of the end-to-end leagues: KEYGEN on every BBS,
// the LinkKey lines in INTERBBS.CFG, and the check that no secret key ever
// leaves its QEL_ZR.KEY: not into a log, a package (unpacked), an OUT file,
// a netmail message, the mailer's files or a job's console text.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/whole_file.h"
#include "gamesdk/crypto.h"
#include "platform/platform.h"
#include "tests/harness/harness.h"

namespace harness {

// Every member of the zip archive at `path`, unpacked by Info-ZIP, as one
// text of names and contents ("" when it is no archive).
inline std::string package_contents(const std::string& path) {
  std::string into = plat::make_temp_directory(::testing::TempDir(), "zr_unpacked_");
  if (into.empty()) return "";
  plat::spawn_wait({"unzip", "-qq", "-o", path, "-d", into}, true);
  std::string text;
  for (const std::string& name : plat::list_directory(into, "*")) {
    text += name + "\n";
    if (std::FILE* f = std::fopen((into + name).c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
  }
  plat::remove_tree(into);
  return text;
}

// The texts in which a secret key must never be: its digits in either case
// and its raw bytes.
inline std::vector<std::string> secret_forms(const std::string& secret_hex) {
  std::vector<std::string> forms = {secret_hex};
  std::string up = secret_hex;
  std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return std::toupper(c); });
  forms.push_back(up);
  uint8_t raw[ED25519_KEY_SIZE];
  if (hex_bytes(secret_hex, raw, sizeof raw)) forms.emplace_back(reinterpret_cast<const char*>(raw), sizeof raw);
  return forms;
}

// Every file under `root` (its sub-directories too), but the key files
// themselves; zip archives also unpacked.
inline void collect_files(const std::string& root, const std::string& rel, std::vector<std::pair<std::string, std::string>>* out) {
  DIR* d = opendir((root + rel).c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  for (const std::string& n : names) {
    std::string path = root + rel + n;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (n != "wineprefix") collect_files(root, rel + n + "/", out);
      continue;
    }
    if (!S_ISREG(st.st_mode) || n == "QEL_ZR.KEY") continue;
    std::string bytes;
    read_whole_file(path, NO_FILE_LIMIT, &bytes);
    if (bytes.rfind("PK", 0) == 0) bytes += package_contents(path);
    out->emplace_back(rel + n, bytes);
  }
}

// No secret key of `dirs` in any file of any of them, nor in `shown` (the
// console text of the jobs, the packages the mailer carried).  Returns how
// many files were looked at.
inline size_t expect_no_secret_anywhere(const std::vector<const GameDir*>& dirs, const std::string& shown) {
  std::vector<std::string> forms;
  for (const GameDir* d : dirs) {
    std::string secret = d->league_secret_key();
    if (secret.size() != 2 * ED25519_KEY_SIZE) continue;
    for (const std::string& f : secret_forms(secret)) forms.push_back(f);
  }
  EXPECT_FALSE(forms.empty()) << "no keys to look for";
  size_t looked_at = 0;
  for (const GameDir* d : dirs) {
    std::vector<std::pair<std::string, std::string>> files;
    collect_files(d->path(), "", &files);
    for (const auto& [name, bytes] : files) {
      ++looked_at;
      for (const std::string& f : forms) EXPECT_EQ(bytes.find(f), std::string::npos) << d->path() << name;
    }
  }
  for (const std::string& f : forms) EXPECT_EQ(shown.find(f), std::string::npos) << "in a job's console or a package";
  return looked_at;
}

}  // namespace harness
