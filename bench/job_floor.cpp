/*
 * Repeats the unavoidable work of a job in a scratch directory and times it in four pieces. The
 * packages are unzipped first, off the clock; then come the reading of their members, the recoding
 * and forcing of PLAYER.DAT, and the netmails with their package links. Merge and forced write add
 * up over the jobs, while the other two pieces are done once. Syncs before the first clock and
 * after the clean-up keep other disk work out of the figures.
 */
#include "bench/job_floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "bench/league_sim.h"
#include "records/player_record.h"

namespace bench {

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  // A file that cannot be opened reads as empty.
  if (fd < 0) return bytes;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// write() may take fewer bytes than asked, so the loop goes on from where it stopped; an error or
// a count of 0 ends it with false.
bool write_whole(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// PLAYER.DAT's records decoded and encoded again, as a merge must.
std::string decoded_and_encoded(const std::string& bytes) {
  // Rounds down to whole records: with records of 100 bytes, 250 bytes would give 200.
  std::string out(bytes.size() / PLAYER_RECORD_SIZE * PLAYER_RECORD_SIZE, '\0');
  PlayerRecord r;
  for (size_t at = 0; at < out.size(); at += PLAYER_RECORD_SIZE) {
    decode_player_record(reinterpret_cast<const uint8_t*>(bytes.data()) + at, &r);
    encode_player_record(r, reinterpret_cast<uint8_t*>(out.data()) + at);
  }
  return out;
}

}  // namespace

JobFloor measure_job_floor(const JobWork& work, const std::string& scratch_parent) {
  JobFloor floor;
  std::string scratch = plat::make_temp_directory(scratch_parent, ".job-floor-");
  std::vector<std::string> members;
  for (size_t i = 0; i < work.packages.size(); ++i) {
    // A directory for each package, because -j drops the paths and -o would let members of the
    // same name overwrite each other.
    std::string into = scratch + "in" + std::to_string(i) + "/";
    plat::make_directory(into);
    const plat::SpawnResult unzipped = plat::spawn_wait({"unzip", "-o", "-j", "-qq", work.packages[i], "-d", into}, true);
    league_sim::must(unzipped.started && unzipped.exit_code == 0, "unzip " + work.packages[i] + " for the job floor");
    for (const std::string& name : plat::list_directory(into, "*", true)) members.push_back(into + name);
  }
  std::string out = scratch + "out/";
  plat::make_directory(out);
  sync();  // the unzips' files on the disk: the forced write below is to write its own

  auto start = std::chrono::steady_clock::now();
  size_t read = 0;
  for (const std::string& m : members) read += read_whole(m).size();
  floor.unpacking = since(start);

  const std::string merged = scratch + "PLAYER.DAT";
  // At least one round even for 0 jobs, since the merged file is what the links below point to
  // when there are no packages.
  for (int job = 0; job < std::max(1, work.jobs); ++job) {
    start = std::chrono::steady_clock::now();
    std::string records = decoded_and_encoded(read_whole(work.player_file));
    int fd = open(merged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool written = fd >= 0 && write_whole(fd, records);
    floor.merge += since(start);
    // The clock restarts here, so that writing the data and forcing it to the disk are measured
    // apart.
    start = std::chrono::steady_clock::now();
    if (written && fdatasync(fd) != 0) std::perror("job floor: fdatasync");
    floor.forced_write += since(start);
    if (fd >= 0) close(fd);
  }

  start = std::chrono::steady_clock::now();
  const std::string netmail(work.netmail_bytes, '\0');
  const std::string copy_of = work.packages.empty() ? merged : work.packages.front();
  for (int n = 0; n < work.netmails; ++n) {
    std::string name = out + std::to_string(n + 2);
    int fd = open((name + ".msg").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || !write_whole(fd, netmail)) std::perror("job floor: netmail");
    if (fd >= 0) close(fd);
    // A hard link works only within one file system, so scratch_parent must be on the same one as
    // the packages.
    if (link(copy_of.c_str(), (name + ".pkg").c_str()) != 0) std::perror("job floor: copy");
  }
  floor.files = since(start);

  if (read == 0 && !members.empty()) std::fprintf(stderr, "job floor: the members read empty\n");
  plat::remove_tree(scratch);
  sync();
  return floor;
}

// Each piece is chosen by itself, so the total can be below both: 1 + 5 and 2 + 3 give 1 + 3.
JobFloor lowest(const JobFloor& a, const JobFloor& b) {
  return {std::min(a.unpacking, b.unpacking), std::min(a.merge, b.merge), std::min(a.files, b.files),
          std::min(a.forced_write, b.forced_write)};
}

}  // namespace bench
