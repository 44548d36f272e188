// Files attached the way binkd reads its outbound (a Binkley-style outbound):
// no netmail, no tosser, the flow file of the destination written directly.
//
// Layout, under the outbound directory of binkd's `domain` line, whose zone
// is the default zone:
//   the default zone      <outbound>/NNNNnnnn.?lo
//   another zone ZZZ      <outbound>.ZZZ/NNNNnnnn.?lo   (three hex digits)
//   a point pppp          <zone dir>/NNNNnnnn.pnt/0000pppp.?lo
// NNNN is the net, nnnn the node, in four lower-case hex digits each.  The
// letter before "lo" is the flavour: f normal, c crash, h hold.  Beside the
// flow file, with the same name, `.bsy` says that a program (binkd, a tosser,
// this one) is using the node's files, `.csy` that binkd is calling it; a
// flow file is written only by the holder of `.bsy`.
//
// A flow file lists one file a line; "^" before the path asks the mailer to
// delete the file once sent, and binkd marks a line it has sent with "~".
#pragma once

#include <string>
#include <vector>

#include "gamesdk/net_address.h"

enum class FlowFlavour { Normal, Crash, Hold };

// The flavour the Crash and Hold settings ask for; Hold wins over Crash,
// since a held file must never make the mailer call.
FlowFlavour flow_flavour(bool crash, bool hold);

// The directory that holds the flow files of `to`, ending in "/".  A zone of
// 0 (an address given as net/node) is the default zone.
std::string flow_directory(const std::string& outbound, int default_zone, const NetAddress& to);
// The path of `to`'s flow files and flags without their extension.
std::string flow_stem(const std::string& outbound, int default_zone, const NetAddress& to);
// ".flo", ".clo" or ".hlo".
std::string flow_extension(FlowFlavour flavour);
std::string flow_file_path(const std::string& outbound, int default_zone, const NetAddress& to,
                           FlowFlavour flavour);
// The node's flow files of every flavour (with a tosser's direct ".dlo").
std::vector<std::string> flow_files_of(const std::string& stem);
// True when one of the node's flow files lists `file`.
bool node_lists(const std::string& stem, const std::string& file);

// The line that sends `file` (an absolute path) and has it deleted once sent.
std::string flow_line(const std::string& file);
// True when a line of `flow_text` names `file`, marked or not ("^", "#", "~").
bool flow_lists(const std::string& flow_text, const std::string& file);

// The busy flag of one node, taken by creating `.bsy` exclusively, and held
// until release (or the end of the object).  The flag holds the taker's
// process id and this program's mark, so that a flag left by a run of this
// program that died (its process gone) is known and removed by the next
// run; a flag of anyone else is never touched.
class BusyFlag {
 public:
  enum class Take { Taken, Busy, Failed };
  BusyFlag() = default;
  ~BusyFlag() { release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;
  // `stem` as flow_stem gives it.  Busy while `.bsy` or `.csy` is there;
  // Failed when the flag could not be made (the directory cannot be written).
  Take take(const std::string& stem);
  void release();
  bool held() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Adds lines to flow files without a moment in which one is torn: while the
// caller holds the node's busy flag, each flow file's new content (the old
// lines, then the new ones not listed yet) is written beside it
// ("<flow>.NEW"), all are forced to the disk at once, and only then each
// takes its flow file's name.  A run that dies leaves every flow file either
// as it was or with all its new lines.
class FlowAppends {
 public:
  // `file` to be listed in `flow`, unless a line names it already.
  void add(const std::string& flow, const std::string& file);
  // Writes them all.  For each add in turn: true when `file` is now listed
  // (it was already, or its line went in).
  std::vector<bool> publish();

 private:
  struct Added {
    std::string flow, file;
  };
  std::vector<Added> added_;
};
