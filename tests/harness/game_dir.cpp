/*
 * Builds and tears down the scratch directory a test runs in. The constructor makes a uniquely
 * named directory, copies in those art libraries the build has and writes the configuration; later
 * calls join names to path_, which ends in a slash, and the destructor deletes the tree. The two
 * text() functions turn plain structs into file contents, so editing config changes nothing on
 * disk until write_config() runs again.
 */
#include "tests/harness/game_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/text.h"
#include "platform/platform.h"

namespace harness {
namespace {

// An empty TMPDIR counts as unset, so p has at least one character when back() looks at it.
std::string temp_parent() {
  const char* t = std::getenv("TMPDIR");
  std::string p = (t && *t) ? t : "/tmp";
  if (p.back() != '/') p += '/';
  return p;
}

// Outside a running test current_test_info() is null and the label stays "zarlo". The cut to 80
// leaves room for the suffix mkdtemp fills in.
std::string test_label() {
  std::string label = "zarlo";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info) {
    label += "-";
    label += info->test_suite_name();
    label += "-";
    label += info->name();
  }
  for (char& c : label)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  if (label.size() > 80) label.resize(80);
  // QEL_ZR32 looks for its mode words anywhere in its command line, drop-file
  // path included: a test named ConfigEditor... must not select CONFIG.
  static const char* const kWords[] = {"CONFIG", "ROUTE",  "BULLETINS", "INBOUND", "OUTBOUND",
                                       "SENDALL", "MAINTAIN", "RESET", "DELETE", "BINKLEY"};
  // Each pass spoils one word by overwriting its second letter, so "MyConfigTest" becomes
  // "MyC-nfigTest", then searches a new upper-case copy. No word holds a "-", so a replacement
  // cannot make a new match and the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    std::string shouted = upper(label);
    for (const char* w : kWords) {
      size_t at = shouted.find(w);
      if (at == std::string::npos) continue;
      label[at + 1] = '-';
      changed = true;
      break;
    }
  }
  return label;
}

void remove_tree(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a directory is unlinked below and what it points to
  // is left alone. A path that is gone is no error.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        remove_tree(path + "/" + n);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void copy_if_there(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  // Testing the source before opening the target keeps a missing library from leaving an empty
  // file behind.
  if (!in) return;
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

const char* yes_no(bool b) { return b ? "Yes" : "No"; }

}  // namespace

std::string build_dir() {
  std::string b = ZR_BUILD_DIR;
  if (b.back() != '/') b += '/';
  return b;
}

// An empty value still writes its word and a space, so the fifteen lines keep their places.
std::string GameConfigFile::text() const {
  std::string t;
  t += "SysopName " + sysop_name + "\n";
  t += "SystemName " + system_name + "\n";
  t += reserved + "\n";
  t += "BBSDir " + bbs_dir + "\n";
  t += "MaxGames " + max_games + "\n";
  t += "Length " + length + "\n";
  t += "League " + league + "\n";
  t += "ThisBBSAddress " + this_bbs_address + "\n";
  t += "NetMailDir " + netmail_dir + "\n";
  // Logging on puts the word behind a semicolon instead of dropping the line, for the same reason.
  t += logging ? ";DisableLogging\n" : "DisableLogging\n";
  t += std::string("Crash ") + yes_no(crash) + "\n";
  t += std::string("Hold ") + yes_no(hold) + "\n";
  t += std::string("EraseOnSend ") + yes_no(erase_on_send) + "\n";
  t += "InboundDir " + inbound_dir + "\n";
  t += "TotalNodes " + total_nodes + "\n";
  for (const std::string& l : extra_lines) t += l + "\n";
  return t;
}

std::string InterBbsFile::text() const {
  std::string t;
  auto flag = [](bool b) { return b ? "TRUE" : "FALSE"; };
  // These tests ask whether a value was set, not what it is: wagon_wheel = false writes
  // "Use_Wagon_Wheel FALSE", an unset one writes no line.
  if (wagon_wheel) t += std::string("Use_Wagon_Wheel ") + flag(*wagon_wheel) + "\r\n";
  if (check_for_dupes) t += std::string("Check_For_Dupes ") + flag(*check_for_dupes) + "\r\n";
  if (max_games) t += "Max_Games " + std::to_string(*max_games) + "\r\n";
  if (length) t += "Length " + std::to_string(*length) + "\r\n";
  for (const InterBbsNode& n : nodes) {
    t += "LinkWith " + n.address + "\r\n";
    t += "LinkNumber " + std::to_string(n.number) + "\r\n";
    if (!n.name.empty()) t += "LinkName " + n.name + "\r\n";
    if (!n.location.empty()) t += "LinkLocation " + n.location + "\r\n";
    if (!n.hosts.empty()) t += "LinkHost " + n.hosts + "\r\n";
    if (!n.key.empty()) t += "LinkKey " + n.key + "\r\n";
  }
  for (const std::string& l : extra_lines) t += l + "\r\n";
  return t;
}

GameDir::GameDir() {
  std::string tmpl = temp_parent() + test_label() + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("cannot make a temporary game directory");
  path_ = std::string(buf.data()) + "/";
  for (const char* lib : {"QEL_ANS.ART", "QEL_ASC.ART"}) copy_if_there(build_dir() + lib, path_ + lib);
  write_config();
}

GameDir::~GameDir() {
  // Being set is enough, even to an empty value.
  if (std::getenv("ZR_KEEP")) {
    std::fprintf(stderr, "ZR_KEEP: game directory kept at %s\n", path_.c_str());
    return;
  }
  remove_tree(path_.substr(0, path_.size() - 1));
}

void GameDir::write_config() { write_file("QEL_ZR.CFG", config.text()); }
void GameDir::write_interbbs(const InterBbsFile& file) { write_file("INTERBBS.CFG", file.text()); }

namespace {

// The digits after `word` on its line of QEL_ZR.KEY.
std::string key_digits(const std::string& file, const std::string& word) {
  // The leading newline ties the word to the start of a line; the same word on the file's first
  // line is not found.
  size_t at = file.find("\n" + word + " ");
  if (at == std::string::npos) return "";
  // Skips the newline, the word and the space: 15 characters for "Ed25519Public".
  at += word.size() + 2;
  size_t end = file.find_first_of("\r\n", at);
  return file.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::string GameDir::league_public_key() const { return key_digits(read_file("QEL_ZR.KEY"), "Ed25519Public"); }
std::string GameDir::league_secret_key() const { return key_digits(read_file("QEL_ZR.KEY"), "Ed25519Secret"); }

void GameDir::stamp_today() { write_file("QEL_ZR_D.DAT", plat::local_date_mmddyy() + "\n"); }

// A name under a sub-directory needs make_dir first, since the file cannot be opened otherwise and
// the failed stream throws here.
void GameDir::write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(path_ + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path_ + name);
}

std::string GameDir::read_file(const std::string& name) const {
  std::ifstream in(path_ + name, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool GameDir::exists(const std::string& name) const {
  struct stat st;
  // lstat counts a link whose target is gone as existing, while is_directory follows links.
  return lstat((path_ + name).c_str(), &st) == 0;
}

bool GameDir::is_directory(const std::string& name) const {
  struct stat st;
  return stat((path_ + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void GameDir::remove(const std::string& name) { remove_tree(path_ + name); }

void GameDir::make_dir(const std::string& name) { mkdir((path_ + name).c_str(), 0775); }

std::vector<std::string> GameDir::list_files(const std::string& subdir) const {
  std::vector<std::string> names;
  if (DIR* d = opendir((path_ + subdir).c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order, so sorting lets tests compare whole lists; a directory that
  // cannot be opened gives an empty one.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace harness
