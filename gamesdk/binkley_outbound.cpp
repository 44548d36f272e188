#include "gamesdk/binkley_outbound.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/durable_file.h"
#include "core/whole_file.h"
#include "platform/platform.h"

namespace {

// What this program writes into a busy flag after its process id.
constexpr const char* kFlagMark = "QEL_ZR";
constexpr size_t kFlagReadMax = 256;
constexpr size_t kFlowReadMax = 16 << 20;

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

std::string without_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string flag_text() { return std::to_string(plat::process_id()) + " " + kFlagMark + "\n"; }

// The process id in a flag this program made; 0 for anyone else's flag.
int own_flag_process(const std::string& path) {
  std::string text;
  if (read_whole_file(path, kFlagReadMax, &text) != WholeFile::Read) return 0;
  char* end = nullptr;
  long pid = std::strtol(text.c_str(), &end, 10);
  if (pid <= 0 || std::string(end) != std::string(" ") + kFlagMark + "\n") return 0;
  return static_cast<int>(pid);
}

// A flag of a run of this program that died is removed; so are the work
// files such a run left while making one ("<flag>.<pid>").
void remove_dead_runs_flags(const std::string& flag) {
  int pid = own_flag_process(flag);
  if (pid > 0 && !plat::process_running(pid)) plat::remove_file(flag);
  size_t slash = flag.rfind('/');
  std::string dir = flag.substr(0, slash + 1), name = flag.substr(slash + 1);
  for (const std::string& work : plat::list_directory(dir, name + ".*")) {
    const std::string digits = work.substr(name.size() + 1);
    char* end = nullptr;
    long owner = std::strtol(digits.c_str(), &end, 10);
    if (owner > 0 && *end == '\0' && !plat::process_running(static_cast<int>(owner))) plat::remove_file(dir + work);
  }
}

void make_directory_if_missing(const std::string& path) {
  if (!plat::is_directory(path)) plat::make_directory(path);
}

}  // namespace

std::string flow_extension(FlowFlavour flavour) {
  switch (flavour) {
    case FlowFlavour::Crash: return ".clo";
    case FlowFlavour::Hold: return ".hlo";
    case FlowFlavour::Normal: break;
  }
  return ".flo";
}

FlowFlavour flow_flavour(bool crash, bool hold) {
  if (hold) return FlowFlavour::Hold;
  return crash ? FlowFlavour::Crash : FlowFlavour::Normal;
}

std::string flow_directory(const std::string& outbound, int default_zone, const NetAddress& to) {
  std::string dir = without_slash(outbound);
  int zone = to.zone == 0 ? default_zone : to.zone;
  if (zone != default_zone) dir += "." + hex(static_cast<unsigned>(zone), 3);
  dir += "/";
  if (to.point != 0) dir += hex(to.net, 4) + hex(to.node, 4) + ".pnt/";
  return dir;
}

std::string flow_stem(const std::string& outbound, int default_zone, const NetAddress& to) {
  std::string name = to.point != 0 ? hex(to.point, 8) : hex(to.net, 4) + hex(to.node, 4);
  return flow_directory(outbound, default_zone, to) + name;
}

std::string flow_file_path(const std::string& outbound, int default_zone, const NetAddress& to,
                           FlowFlavour flavour) {
  return flow_stem(outbound, default_zone, to) + flow_extension(flavour);
}

std::vector<std::string> flow_files_of(const std::string& stem) {
  std::vector<std::string> paths;
  for (const char* extension : {".flo", ".clo", ".hlo", ".dlo"}) paths.push_back(stem + extension);
  return paths;
}

bool node_lists(const std::string& stem, const std::string& file) {
  for (const std::string& flow : flow_files_of(stem)) {
    std::string text;
    if (read_whole_file(flow, kFlowReadMax, &text) == WholeFile::Read && flow_lists(text, file)) return true;
  }
  return false;
}

std::string flow_line(const std::string& file) { return "^" + file + "\n"; }

bool flow_lists(const std::string& flow_text, const std::string& file) {
  size_t start = 0;
  while (start < flow_text.size()) {
    size_t end = flow_text.find('\n', start);
    if (end == std::string::npos) end = flow_text.size();
    std::string line = flow_text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
    if (line == file) return true;
  }
  return false;
}

BusyFlag::Take BusyFlag::take(const std::string& stem) {
  release();
  const std::string bsy = stem + ".bsy", csy = stem + ".csy";
  // A point's folder, and the folder of another zone, come with its first file.
  size_t slash = stem.rfind('/');
  std::string dir = stem.substr(0, slash + 1);
  if (dir.size() > 5 && dir.compare(dir.size() - 5, 5, ".pnt/") == 0) {
    std::string zone = dir.substr(0, dir.size() - 1);
    make_directory_if_missing(zone.substr(0, zone.rfind('/') + 1));
  }
  make_directory_if_missing(dir);
  remove_dead_runs_flags(bsy);
  if (plat::file_exists(bsy) || plat::file_exists(csy)) return Take::Busy;
  // The flag is written whole under a name of this process's, its content
  // forced to the disk, and then given the flag's name by a link, which
  // fails as an exclusive create does when the flag is there: after a run
  // that dies, nobody finds the flag without its content, so the next run
  // knows a dead run's flag by its process.  (Where the file system has no
  // links the flag is a copy, made and then written.  The power-cut tests
  // do not reach this path: their model follows paths, not a file's second
  // name.)
  const std::string work = bsy + "." + std::to_string(plat::process_id());
  if (plat::file_exists(work)) plat::remove_file(work);
  plat::OpenError error;
  int fd = plat::open_file(work, plat::OPEN_WRITE | plat::OPEN_NEW, plat::Share::DenyNone, &error);
  if (fd < 0) return Take::Failed;
  const std::string text = flag_text();
  bool written = plat::write_fd(fd, text.data(), text.size()) == static_cast<long>(text.size()) && plat::sync_fd(fd);
  plat::close_file(fd);
  bool linked = written && plat::share_file(work, bsy);
  plat::remove_file(work);
  if (!linked) return plat::file_exists(bsy) ? Take::Busy : Take::Failed;
  // binkd began a call to the node in the meantime: it goes first.
  if (plat::file_exists(csy)) {
    plat::remove_file(bsy);
    return Take::Busy;
  }
  path_ = bsy;
  return Take::Taken;
}

void BusyFlag::release() {
  if (path_.empty()) return;
  plat::remove_file(path_);
  path_.clear();
}

void FlowAppends::add(const std::string& flow, const std::string& file) { added_.push_back(Added{flow, file}); }

std::vector<bool> FlowAppends::publish() {
  std::vector<bool> listed(added_.size(), false);
  // Each flow file's new lines, in the order they were added.
  std::map<std::string, std::vector<size_t>> by_flow;
  for (size_t i = 0; i < added_.size(); ++i) by_flow[added_[i].flow].push_back(i);
  DurableBatch work;
  std::vector<std::pair<std::string, std::vector<size_t>>> written;
  for (const auto& [flow, indexes] : by_flow) {
    std::string text;
    WholeFile read = read_whole_file(flow, kFlowReadMax, &text);
    if (read == WholeFile::NotFound) text.clear();
    else if (read != WholeFile::Read) continue;  // a flow file that cannot be read whole is not rewritten
    std::string lines;
    std::vector<size_t> added;
    for (size_t i : indexes) {
      if (flow_lists(text, added_[i].file) || flow_lists(lines, added_[i].file)) {
        listed[i] = true;
        continue;
      }
      lines += flow_line(added_[i].file);
      added.push_back(i);
    }
    if (added.empty()) continue;
    // A last line without its end (written by a program that died) keeps
    // its own line: the new ones never run on from it.
    if (!text.empty() && text.back() != '\n') text += "\n";
    const std::string path = durable_work_path(flow);
    plat::remove_file(path);  // one a run that died left
    if (!work.write_new(path, text + lines)) continue;
    written.emplace_back(flow, added);
  }
  if (!work.flush()) return listed;
  for (const auto& [flow, indexes] : written) {
    // The rename commits the lines, so its directory is forced with it, as
    // every committing rename's is.  (A rename made whose directory could
    // not be forced counts as not listed; the next run finds the lines.)
    if (!plat::rename_durably(durable_work_path(flow), flow)) {
      plat::remove_file(durable_work_path(flow));
      continue;
    }
    for (size_t i : indexes) listed[i] = true;
  }
  return listed;
}
