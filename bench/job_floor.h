// The full floor of a job that takes packages in: what it cannot avoid
// besides its archiver runs (which the archiver clock times inside the job).
// The benchmark does each piece itself, with plain reads and writes, on the
// same files the job had, right after the job:
//
//   the unpacking   every member the unzips wrote, read once;
//   the merge       PLAYER.DAT read, every record decoded and encoded, and
//                   written once, for each job;
//   the files       for each package sent, its netmail (of the size the job
//                   wrote) and its copy (a second name of one file, as the
//                   game's copies are);
//   a forced write  the new PLAYER.DAT forced to the disk once for each job.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct JobWork {
  std::vector<std::string> packages;  // the packages the job took (kept aside for the floor)
  std::string player_file;            // a PLAYER.DAT of the job's size
  int netmails = 0;                   // package copies sent, each with its netmail
  size_t netmail_bytes = 0;           // the size of one netmail
  int jobs = 1;                       // the runs that merged and forced PLAYER.DAT
};

struct JobFloor {
  double unpacking = 0, merge = 0, files = 0, forced_write = 0;
  double total() const { return unpacking + merge + files + forced_write; }
};

// Unzips the packages (untimed) under `scratch_parent` and times the pieces;
// everything it wrote is removed again and on the disk before it returns.
JobFloor measure_job_floor(const JobWork& work, const std::string& scratch_parent);

// The piece by piece lowest of two measurements.
JobFloor lowest(const JobFloor& a, const JobFloor& b);

}  // namespace bench
