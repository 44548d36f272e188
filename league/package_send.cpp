#include "league/package_send.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "core/durable_file.h"
#include "core/report.h"
#include "core/game.h"
#include "core/shared_file.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "doorkit/door_kit.h"
#include "gamesdk/binkley_outbound.h"
#include "gamesdk/job.h"
#include "gamesdk/league_keys.h"
#include "gamesdk/netmail/netmail.h"
#include "league/archiver.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_bundle.h"
#include "league/package_journal.h"
#include "league/package_signature.h"
#include "platform/platform.h"
#include "gamesdk/site.h"

namespace {

// A copy's name holds the second and the hundredths of the moment it is
// formed for, so it repeats once a minute: 6000 names for each destination.
constexpr int kMomentsPerMinute = 6000;
// The subject field holds 71 characters and its NUL.
constexpr size_t kSubjectChars = sizeof(NetmailContext{}.subject) - 1;

const char* const kPackage = "PACKAGE.ZIP";
const char* const kSends = "SENDS";
const char* const kTag = "TAG";
// In a bundle's entry: "<league number> <entry>" a line, each package in it
// by the entry of the inbound job that holds it.
const char* const kSources = "SOURCES";

enum class CopyState { Planned, Copying, Copied, Sent };

struct Destination {
  int number = 0;
  CopyState state = CopyState::Planned;
  std::string copy;
  // Not kept in the plan: the node it goes to (nullptr once sent), and
  // whether a step of this run failed for it, so that it waits for the next.
  const LeagueNode* node = nullptr;
  bool held = false;
};

const char* state_word(CopyState s) {
  switch (s) {
    case CopyState::Planned: return "planned";
    case CopyState::Copying: return "copying";
    case CopyState::Copied: return "copied";
    case CopyState::Sent: return "sent";
  }
  return "planned";
}

bool parse_state(const std::string& word, CopyState* s) {
  for (CopyState c : {CopyState::Planned, CopyState::Copying, CopyState::Copied, CopyState::Sent})
    if (word == state_word(c)) {
      *s = c;
      return true;
    }
  return false;
}

std::string read_text(const std::string& path) {
  std::string text;
  if (read_whole_file(path, 1 << 20, &text) != WholeFile::Read) text.clear();
  return text;
}

bool is_copy_path(const std::string& path) {
  const std::string dir = game_path("OUTBOUND/");
  if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  return archive_name_is_plain(path.substr(dir.size()));
}

std::vector<Destination> read_plan(const std::string& entry) {
  std::vector<Destination> plan;
  std::istringstream in(read_text(entry + kSends));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Destination d;
    std::string state;
    if (!(words >> d.number >> state) || !parse_state(state, &d.state)) continue;
    std::getline(words >> std::ws, d.copy);
    // A copy lies in OUTBOUND, under a name of its own: a plan damaged on
    // disk never has a file elsewhere removed or written.
    if (d.state != CopyState::Planned && d.state != CopyState::Sent && !is_copy_path(d.copy)) {
      d.state = CopyState::Planned;
      d.copy.clear();
    }
    plan.push_back(d);
  }
  return plan;
}

std::string plan_text(const std::vector<Destination>& plan) {
  std::string text;
  for (const Destination& d : plan)
    text += std::to_string(d.number) + " " + state_word(d.state) + " " + d.copy + "\n";
  return text;
}

void say_plan_not_written(const LeagueJob& job, const std::string& plan) {
  job.report.sayf("`bright red`ERROR: Could not note the progress of a package's sending in %s\n\r",
                  printable_text(plan.c_str()).c_str());
  job.report.note("ERROR: Could not write the sending progress of a package");
}

[[nodiscard]] bool write_plan(const LeagueJob& job, const std::string& entry, const std::vector<Destination>& plan,
                              const std::vector<std::string>& forced_with = {}) {
  std::string text = plan_text(plan);
  if (replace_file_durably(entry + kSends, text, forced_with)) return true;
  say_plan_not_written(job, entry + kSends);
  return false;
}

std::string attachment_for(const std::string& copy, bool binkley) {
  // The mailer runs in its own directory: the subject holds the full path.
  return (binkley ? "^" : "") + plat::absolute_path(copy);
}

// With BinkleyOutbound set, the copies are attached in binkd's outbound
// itself, by flow files: no netmail, no tosser.
bool attach_by_flow_files(const Site& site) { return site.config.binkley_outbound[0] != '\0'; }

std::string binkley_outbound_directory(const Site& site) { return setting_directory(site.config.binkley_outbound); }

// A netmail's subject holds the path of the file it attaches; a flow file
// has no such limit.
bool attachment_fits(const Job& job, const std::string& copy) {
  return attach_by_flow_files(job.site) || attachment_for(copy, job.binkley_names).size() <= kSubjectChars;
}

// How often, and how far apart, a node that binkd (or another program)
// holds busy is tried again before its copies are left for the next run:
// a session with one node seldom lasts longer.
constexpr int kBusyTries = 5;
constexpr int kBusyWaitMs = 200;

// The names given to one package's copies.  They are formed for the moment
// the package's sending began; a name that is taken goes on to the next
// hundredth, which is the name the clock would give a moment later.  So no
// copy waits for the clock to move on (as a pause between two copies'
// names would): a run's time does not grow with its copies.
struct CopyNames {
  int start = 0;  // hundredths into the minute
  std::set<std::string> given;
};

CopyNames copy_names_from_now() {
  plat::LocalTime now = plat::local_time_now();
  CopyNames names;
  names.start = (now.second % 60) * 100 + now.hundredths % 100;
  return names;
}

// A free name for a copy to BBS `number`: a copy never replaces one still
// waiting for the mailer, which would send the wrong package, or one twice,
// and two copies of one package never share a name.
std::string free_copy_path(const Site& site, int number, CopyNames* names) {
  for (int n = 0; n < kMomentsPerMinute; ++n) {
    int moment = (names->start + n) % kMomentsPerMinute;
    std::string path = package_copy_path(site, number, moment / 100, moment % 100);
    if (names->given.count(path) || plat::file_exists(path)) continue;
    names->given.insert(path);
    return path;
  }
  return "";
}

std::string bundling_directory() { return game_path("OUTBOUND/BUNDLING/"); }

std::string entry_id(int* from = nullptr) {
  char id[40];
  for (int n = from ? *from : 0;; ++n) {
    std::snprintf(id, sizeof id, "%012lld-%03d", static_cast<long long>(plat::now_seconds()), n);
    // A bundle waits in BUNDLING under the name it takes in SENDING.
    if (plat::file_exists(sending_directory() + id) || plat::file_exists(bundling_directory() + id)) continue;
    if (from) *from = n + 1;  // the next one of the same run starts past it
    return id;
  }
}

void make_directory_if_missing(const std::string& path) {
  if (!plat::is_directory(path)) plat::make_directory(path);
}

// Commits a directory holding PACKAGE.ZIP (and its plan) as an entry.
std::string commit_entry(LeagueJob& job, const std::string& directory) {
  make_directory_if_missing(sending_directory());
  std::string entry = sending_directory() + entry_id();
  std::string from = directory;
  if (!from.empty() && from.back() == '/') from.pop_back();
  if (!plat::rename_durably(from, entry)) {
    job.report.sayf("`bright red`ERROR: Could not put a package in %s to be sent\n\r", sending_directory().c_str());
    job.report.note("ERROR: Could not put a package in OUTBOUND/SENDING");
    job.report.count_failure();
    return "";
  }
  return entry + "/";
}

// The tag of the latest own package whose every copy is sent.
std::string last_tag_path() { return game_path(league_file_name("O.DAT")); }

void remove_if_empty(const std::string& dir) {
  if (plat::is_directory(dir) && plat::list_directory(dir, "*", false).empty()) plat::remove_tree(dir);
}

// The archiver ran (one that is missing ends the job at require_archiver
// with -1) but made no package: a full disk, mostly.  The files stay in the
// packing directory for the next run, and the job ends as a failure.
[[noreturn]] void zip_failed(const LeagueJob& job) {
  job.report.tell("`bright red`ERROR: PKZIP execution error.\n\r", "ERROR: PKZIP execution error.");
  od_exit(1);
}

// The files waiting in OUT.  Those a run writes for its package (the
// players, the league file) are written in place and not forced, while the
// next run packs what the packing directory takes rather than writing them
// again: they are forced before they are taken.
std::vector<std::string> waiting_in_out() {
  std::vector<std::string> paths;
  for (const std::string& name : plat::list_directory(game_path("OUT/"), "*")) paths.push_back(game_path("OUT/" + name));
  return paths;
}

// Moves every file waiting in OUT into the packing directory, one rename
// each, so that each is either still in OUT or in the package.
void move_out_into_packing() {
  std::string files = packing_directory() + "FILES/";
  if (!plat::is_directory(files)) plat::make_directory(files);
  for (const std::string& name : plat::list_directory(game_path("OUT/"), "*")) {
    std::string to = files + name;
    // A file of a name the package holds already (a message file a caller
    // began after a run that died had moved the first) goes with the next
    // package: moved over the first it would lose it.
    if (plat::file_exists(to) || !plat::rename_durably(game_path("OUT/" + name), to)) continue;
    // A node may still be appending a message to the file it had open:
    // the exclusive open waits for it to finish.
    int fd = open_shared_handle(to, plat::OPEN_READ_WRITE);
    if (fd >= 0) plat::close_file(fd);
  }
}

// Zips the packing directory's files with FROMBBS.DAT and makes it an entry.
std::string commit_packing(LeagueJob& job, const std::vector<LeagueNode>& destinations) {
  std::string packing = packing_directory();
  std::string work = game_path("OUTBOUND/TEMPFILE.ZIP");
  // The work archive is made again from the files it was to hold: one left
  // by a run that died is never added to.
  plat::remove_file(work);
  std::vector<std::string> files;
  for (const std::string& name : plat::list_directory(packing + "FILES/", "*")) files.push_back(packing + "FILES/" + name);
  if (files.empty()) {
    plat::remove_tree(packing);
    return "";
  }
  job.report.say("`Cyan`     - Zipping outbound data files...\n\r");
  if (!zip_files(job, work, files)) zip_failed(job);
  // Signed as packed, before FROMBBS.DAT (which forwarders rewrite) goes in.
  // A signed league refuses an unsigned package and its messages would be
  // lost: it is not sent, and its files wait here for the next run.
  if (sign_package(job, work) != PackageSigning::Signed) {
    if (job.site.is_signed()) {
      plat::remove_file(work);
      job.report.tell("`bright red`ERROR: The package is not sent unsigned: its files wait in OUTBOUND/PACKING, and the "
                     "next run signs and sends them\n\r",
                     "ERROR: Outbound package not signed, so not sent; its files wait in OUTBOUND/PACKING for the "
                     "next run");
      job.report.count_failure();
      return "";
    }
    if (plat::is_regular_file(league_key_path())) job.report.say("`bright red`     - The package goes out unsigned\n\r");
  }
  std::string frombbs = game_path("FROMBBS.DAT");
  if (plat::is_regular_file(frombbs) && !zip_update_file(job, work, frombbs)) zip_failed(job);
  // The archiver wrote the package outside the file seam and forced
  // nothing: it is forced with the plan, before the entry is committed.
  if (!plat::rename_durably(work, packing + kPackage) || !plan_copies(job, packing, destinations, {packing + kPackage})) {
    job.report.sayf("`bright red`ERROR: Could not put the package together in %s\n\r", packing.c_str());
    job.report.note("ERROR: Could not put the outbound package together");
    job.report.count_failure();
    return "";
  }
  return commit_entry(job, packing);
}

// A plan for `destinations` with the copies named as it is made, which
// spares the plan a write of its own for that; a name that does not fit a
// netmail's subject stays to be reported when the copies are sent.
std::vector<Destination> named_plan(const Job& job, const std::vector<LeagueNode>& destinations, CopyNames* names) {
  std::vector<Destination> plan;
  for (const LeagueNode& node : destinations) {
    Destination d{node.number, CopyState::Planned, ""};
    std::string copy = free_copy_path(job.site, d.number, names);
    if (!copy.empty() && attachment_fits(job, copy)) {
      d.state = CopyState::Copying;
      d.copy = copy;
    }
    plan.push_back(d);
  }
  return plan;
}

}  // namespace

std::string sending_directory() { return game_path("OUTBOUND/SENDING/"); }
std::string packing_directory() { return game_path("OUTBOUND/PACKING/"); }

bool plan_copies(const LeagueJob& job, const std::string& entry, const std::vector<LeagueNode>& destinations,
                 const std::vector<std::string>& forced_with) {
  CopyNames names = copy_names_from_now();
  return write_plan(job, entry, named_plan(job, destinations, &names), forced_with);
}

bool has_plan(const std::string& entry) { return plat::is_regular_file(entry + kSends); }

namespace {

// The netmail that attaches a package copy; the mailer removes the copy
// once it is sent.
NetmailContext package_netmail(const Site& site) {
  NetmailContext context = league_netmail(site);
  context.file_attach = 1;
  context.kill_file_sent = 1;
  return context;
}

}  // namespace

int send_copy(LeagueJob& job, const LeagueNode& node, const std::string& package, const std::string& copy) {
  std::string attachment = attachment_for(copy, job.binkley_names);
  if (attachment.size() > kSubjectChars) {
    job.report.sayf("`bright red`ERROR: The package path %s is longer than the %d characters of a netmail subject.\n\r",
                    attachment.c_str(), static_cast<int>(kSubjectChars));
    job.report.note("ERROR: Package path too long for the netmail subject; package not sent");
    return NETMAIL_BAD_PARAMETER;
  }
  NetmailContext context = package_netmail(job.site);
  std::snprintf(context.subject, sizeof context.subject, "%s", attachment.c_str());
  return netmail_send(job.netmail_numbers, &context, &node, "", 0);
}

namespace {

// The plans of several entries replaced together: each new plan is written
// beside its old one, all are forced to the disk in one flush, and only then
// does each take its old one's name (durable_file.h, for one file).  Each
// restamped copy of `stamped` (with the package it replaces) is forced in
// the same flush and takes the package's name before the plans take
// theirs; the plan's rename forces that directory, the package's too.
[[nodiscard]] bool save_plans(const LeagueJob& job, const std::vector<std::pair<std::string, std::string>>& plans,
                              const std::vector<std::pair<std::string, std::string>>& stamped = {}) {
  if (plans.empty()) return true;
  DurableBatch work;
  for (const auto& [copy, package] : stamped) work.force_too(copy);
  bool ok = true;
  for (const auto& [entry, text] : plans) {
    std::string path = durable_work_path(entry + kSends);
    if (plat::file_exists(path)) plat::remove_file(path);  // one a dead run left
    if (!work.write_new(path, text)) {
      ok = false;
      break;
    }
  }
  ok = work.flush() && ok;
  for (const auto& [copy, package] : stamped) ok = ok && plat::rename_file(copy, package);
  size_t renamed = 0;
  for (; ok && renamed < plans.size(); ++renamed)
    if (!plat::rename_durably(durable_work_path(plans[renamed].first + kSends), plans[renamed].first + kSends)) ok = false;
  if (ok) return true;
  for (const std::string& path : work.paths()) plat::remove_file(path);
  for (const auto& [copy, package] : stamped) plat::remove_file(copy);  // the next run stamps again
  say_plan_not_written(job, plans[std::min(renamed, plans.size() - 1)].first + kSends);
  return false;
}

// The steps of sending the copies of one or more packages, each done for
// every destination of all of them at once, so that a run costs the same
// few forced writes however many packages and destinations it has.  The
// plans on disk are written once a step; in between, a plan in memory runs
// ahead of its file (`dirty`).  Every copy of the run is named from one set
// of names, since none of them is on the disk before its step.
class CopySending {
 public:
  CopySending(LeagueJob& job, const std::vector<PlannedSend>& sends, bool bundled) : job_(job), bundled_(bundled) {
    for (const PlannedSend& s : sends) {
      Package p;
      p.send = s;
      packages_.push_back(p);
    }
  }

  std::vector<SendOutcome> run(bool routing_notice) {
    names_ = copy_names_from_now();
    // The names an earlier run gave copies it has not made yet are taken
    // as well: none of those copies need be on the disk.
    bool fresh = false;
    for (Package& p : packages_) {
      if (p.send.destinations && !has_plan(p.send.entry)) {
        fresh = true;
        continue;
      }
      p.plan = read_plan(p.send.entry);
      for (const Destination& d : p.plan)
        if (d.state == CopyState::Copying || d.state == CopyState::Copied) names_.given.insert(d.copy);
    }
    for (Package& p : packages_) {
      if (!p.send.destinations || has_plan(p.send.entry)) continue;
      p.plan = fresh_plan(*p.send.destinations);
      p.dirty = true;
    }
    // New plans are kept as they are made, their copies named, and the
    // stamped copies of their packages take the packages' place.
    if (fresh && !save_plans_where([](const Package& p) { return p.dirty; }, true)) {
      for (Package& p : packages_) {
        if (p.dirty) p.outcome.pending = static_cast<int>(p.plan.size());
        p.planned = !p.dirty;
      }
    }
    const size_t asked = packages_.size();
    if (bundled_) bundle_copies();
    for (Package& p : packages_) {
      if (!p.planned) continue;
      find_nodes(&p, routing_notice && !p.bundle);
      settle_copied(&p);
    }
    if (name_copies() && make_copies() && announce_copies()) keep_what_waits();
    std::vector<SendOutcome> outcomes;
    for (Package& p : packages_) {
      if (p.planned)
        for (const Destination& d : p.plan) p.outcome.pending += d.state != CopyState::Sent;
      if (outcomes.size() < asked) outcomes.push_back(p.outcome);
    }
    finish_bundles(asked);
    return outcomes;
  }

 private:
  struct Package {
    PlannedSend send;
    std::vector<Destination> plan;
    std::vector<std::string> unannounced;
    bool dirty = false;
    bool planned = true;  // false: its plan could not be made
    bool named = false;   // a copy named in this run's naming step
    bool copied = false;  // a copy made in this run's copying step
    bool bundle = false;  // a bundle this run made of the others
    SendOutcome outcome;
  };

  // One bundle to make: the packages owed to one destination that go in it.
  struct Bundle {
    int number = 0;
    std::vector<std::pair<Package*, Destination*>> parts;
    std::string id;
  };

  // The packages owed to each destination, in bundles that a receiver
  // takes: no more packages than the league has BBSs, no more bytes than a
  // package file may have.  A package left alone goes as it is.
  std::vector<Bundle> bundles_owed() {
    std::map<int, std::vector<std::pair<Package*, Destination*>>> owed;
    std::map<const Package*, int64_t> sizes;
    for (Package& p : packages_) {
      if (!p.planned) continue;
      for (Destination& d : p.plan) {
        // A copy that may be made already (and announced) goes on its own way.
        if (d.state != CopyState::Planned && d.state != CopyState::Copying) continue;
        if (!job_.site.node_by_number(d.number)) continue;
        owed[d.number].emplace_back(&p, &d);
      }
      sizes[&p] = std::max<int64_t>(plat::file_size(p.send.package), 0);
    }
    const size_t most = std::max<size_t>(job_.site.netmail.nodes.size(), 1);
    std::vector<Bundle> bundles;
    for (auto& [number, parts] : owed) {
      Bundle b;
      int64_t bytes = 0;
      for (const auto& part : parts) {
        int64_t size = sizes[part.first];
        if (!b.parts.empty() && (b.parts.size() >= most || bytes + size > BUNDLE_PACKAGES_CAP)) {
          if (b.parts.size() > 1) bundles.push_back(b);
          b = Bundle{};
          bytes = 0;
        }
        b.number = number;
        b.parts.push_back(part);
        bytes += size;
      }
      if (b.parts.size() > 1) bundles.push_back(b);
    }
    return bundles;
  }

  // The packages owed to one destination become one bundle, sent as a
  // package of its own.  Each bundle is made whole in BUNDLING with its plan
  // and the list of what it holds, all forced to the disk in one flush; it
  // is committed by one rename into SENDING, and only then do the plans of
  // its packages say so.  A run that dies before the rename leaves the
  // packages owed as they were; one that dies after it leaves the list, by
  // which the next run brings their plans up to date before it sends any
  // (settle_bundled_sources).
  void bundle_copies() {
    std::vector<Bundle> bundles = bundles_owed();
    if (bundles.empty()) return;
    const std::string staging = bundling_directory();
    plat::remove_tree(staging);
    make_directory_if_missing(game_path("OUTBOUND"));
    make_directory_if_missing(sending_directory());
    if (!plat::make_directory(staging)) return;
    std::vector<Staged> staged = stage_bundles(staging, &bundles);
    std::vector<Package> fresh;
    int packed = 0;
    for (const Staged& s : staged) {
      if (!commit_bundle(staging, s, &fresh)) continue;
      packed += static_cast<int>(s.bundle->parts.size());
    }
    plat::remove_tree(staging);
    if (!fresh.empty())
      job_.report.note(formatted("Forwarding %d package copies in %d bundles", packed, static_cast<int>(fresh.size())));
    // Should this fail, the next run brings the plans up to date from the
    // bundles' lists.
    save_plans_where([](const Package& p) { return p.dirty && !p.bundle; });
    for (Package& p : fresh) packages_.push_back(p);
  }

  // A bundle made whole in BUNDLING, and the plan of its one copy.
  struct Staged {
    Bundle* bundle = nullptr;
    std::vector<Destination> plan;
  };

  // Writes each of `bundles` into `staging`: the bundle, its plan and the
  // list of its sources, all forced to the disk in one flush.  What stopped
  // a bundle (a full disk, mostly) leaves the packages of the ones not made
  // to go one by one, as without bundles.
  std::vector<Staged> stage_bundles(const std::string& staging, std::vector<Bundle>* bundles) {
    DurableBatch files;
    std::vector<Staged> made;
    BundlePackages read;
    bool written = true;
    int serial = 0;
    for (Bundle& b : *bundles) {
      std::string bytes, sources;
      if (!bundle_bytes(b, &read, &bytes, &sources)) continue;
      b.id = entry_id(&serial);
      const std::string dir = staging + b.id + "/";
      std::vector<LeagueNode> to{*job_.site.node_by_number(b.number)};
      std::vector<Destination> plan = named_plan(job_, to, &names_);
      if (!plat::make_directory(dir) || !files.write_new(dir + kPackage, bytes) ||
          !files.write_new(dir + kSends, plan_text(plan)) || !files.write_new(dir + kSources, sources)) {
        written = false;
        break;
      }
      made.push_back(Staged{&b, plan});
    }
    const bool flushed = made.empty() || files.flush();
    if (!written || !flushed) {
      job_.report.tell("`bright red`ERROR: Not every bundle could be written; their packages go one by one\n\r",
                       "ERROR: Bundles not written whole; their packages go one by one");
      job_.report.count_failure();
    }
    if (!flushed) made.clear();
    return made;
  }

  // The bytes of bundle `b` and the list of its sources, a line for each
  // package: its destination and its entry.  False when a package cannot be
  // read or the bundle would be too large.
  bool bundle_bytes(const Bundle& b, BundlePackages* read, std::string* bytes, std::string* sources) const {
    std::vector<std::string> packages;
    bool readable = true;
    for (const auto& [p, d] : b.parts) {
      packages.push_back(p->send.package);
      *sources += std::to_string(b.number) + " " + p->send.entry + "\n";
      readable = readable && read->add(p->send.package);
    }
    return readable && read->bundle(packages, job_.site.config.this_bbs_address, bytes);
  }

  // Commits the staged bundle into SENDING by one rename, and only then
  // marks its packages sent to its destination; the bundle joins `fresh`,
  // to be sent as a package of this run.  False (said) when it could not be
  // put there: its packages go one by one.
  bool commit_bundle(const std::string& staging, const Staged& s, std::vector<Package>* fresh) {
    const Bundle& b = *s.bundle;
    const std::string entry = sending_directory() + b.id;
    if (!plat::rename_durably(staging + b.id, entry)) {
      job_.report.tell(formatted("`bright red`ERROR: Could not put a bundle in %s; its packages go one by one\n\r",
                                 sending_directory().c_str()),
                       "ERROR: Could not put a bundle in OUTBOUND/SENDING; its packages go one by one");
      return false;
    }
    for (auto& [p, d] : b.parts) {
      if (d->state == CopyState::Copying && plat::file_exists(d->copy)) plat::remove_file(d->copy);
      d->state = CopyState::Sent;
      d->copy.clear();
      p->dirty = true;
      ++p->outcome.sent;
    }
    Package bundle;
    bundle.send = PlannedSend{entry + "/", entry + "/" + kPackage, nullptr};
    bundle.plan = s.plan;
    bundle.bundle = true;
    fresh->push_back(bundle);
    const LeagueNode* node = job_.site.node_by_number(b.number);
    job_.report.sayf("`cyan`     - Bundling %d packages for `bright cyan`%s\r\n", static_cast<int>(b.parts.size()),
                     printable_text(node->name, sizeof node->name).c_str());
    return true;
  }

  // A bundle whose every copy is sent goes; one still owed waits in SENDING
  // for the next run.
  void finish_bundles(size_t asked) {
    for (size_t i = asked; i < packages_.size(); ++i) {
      const Package& p = packages_[i];
      if (p.outcome.pending > 0) {
        job_.report.sayf("`bright red`     - A bundle is not sent; it waits in %s for the next run\n\r",
                         printable_text(p.send.entry.c_str()).c_str());
        job_.report.note("Bundle not sent; it waits in OUTBOUND/SENDING for the next run");
        continue;
      }
      plat::remove_tree(p.send.entry);
    }
    remove_if_empty(sending_directory());
  }

  std::vector<Destination> fresh_plan(const std::vector<LeagueNode>& destinations) {
    if (!bundled_) return named_plan(job_, destinations, &names_);
    // A destination that gets the package in a bundle needs no copy of its
    // own: only the ones left alone are named, once the bundles are made.
    std::vector<Destination> plan;
    for (const LeagueNode& node : destinations) plan.push_back(Destination{node.number, CopyState::Planned, ""});
    return plan;
  }

  void find_nodes(Package* p, bool routing_notice) {
    bool first = true;
    for (Destination& d : p->plan) {
      if (d.state == CopyState::Sent) continue;
      d.node = job_.site.node_by_number(d.number);
      if (!d.node) {
        // The league lost the node since the plan was made: nothing to send to.
        d.state = CopyState::Sent;
        p->dirty = true;
        continue;
      }
      if (routing_notice && first) job_.report.say("`bright cyan`     - Copying file for routing\n\r");
      first = false;
      job_.report.sayf("`cyan`     - Sending information to `bright cyan`%s\r\n",
                       printable_text(d.node->name, sizeof d.node->name).c_str());
    }
  }

  static bool waiting(const Package& p, CopyState state) {
    for (const Destination& d : p.plan)
      if (d.state == state && d.node && !d.held) return true;
    return false;
  }
  bool waiting(CopyState state) const {
    for (const Package& p : packages_)
      if (p.planned && waiting(p, state)) return true;
    return false;
  }

  void fail(Package* p, Destination* d, int result) {
    d->held = true;
    p->outcome.last_result = result;
    job_.report.count_failure();
  }

  // The plans of the packages `which` picks; with `stamped_too` the
  // restamped copies of their packages replace them as they are saved.
  template <class Which>
  bool save_plans_where(Which which, bool stamped_too = false) {
    std::vector<std::pair<std::string, std::string>> plans;
    std::vector<std::pair<std::string, std::string>> stamped;
    std::vector<Package*> saved;
    for (Package& p : packages_) {
      if (!p.planned || !which(p)) continue;
      std::string text;
      for (const Destination& d : p.plan) text += std::to_string(d.number) + " " + state_word(d.state) + " " + d.copy + "\n";
      plans.emplace_back(p.send.entry, text);
      if (stamped_too && !p.send.stamped.empty()) stamped.emplace_back(p.send.stamped, p.send.package);
      saved.push_back(&p);
    }
    if (!save_plans(job_, plans, stamped)) {
      job_.report.count_failure();
      return false;
    }
    for (Package* p : saved) p->dirty = false;
    return true;
  }

  // A copy whose netmail a run that died may have written: the netmail
  // directory is looked at once for all of them.
  void settle_copied(Package* p) {
    if (!waiting(*p, CopyState::Copied)) return;
    const char* dir = job_.site.netmail.netmail_dir;
    // With binkd alone there may be no netmail directory to look in.
    const bool netmail = dir[0] != '\0' || !attach_by_flow_files(job_.site);
    std::set<std::string> subjects;
    if (netmail) subjects = netmail_waiting_subjects(dir);
    std::set<std::string> ours;
    for (Destination& d : p->plan) {
      if (d.state != CopyState::Copied || !d.node) continue;
      std::string plain = attachment_for(d.copy, false), marked = attachment_for(d.copy, true);
      // Its netmail is waiting, or the mailer has sent both already (and
      // removed the copy, as the netmail asks).
      if (subjects.count(plain) || subjects.count(marked) || !plat::file_exists(d.copy)) {
        d.state = CopyState::Sent;
        d.node = nullptr;
        p->dirty = true;
        ++p->outcome.sent;
        continue;
      }
      ours.insert(plain);
      ours.insert(marked);
    }
    // Netmails that the dead run wrote but never numbered are removed, to
    // be written again.
    if (netmail && !ours.empty()) netmail_remove_unnumbered(dir, ours);
  }

  // A destination left planned (by an older plan, or whose name did not
  // fit a subject) is named now; all of them in one write of the plans.
  bool name_copies() {
    bool named = false;
    for (Package& p : packages_) {
      if (!p.planned) continue;
      for (Destination& d : p.plan) {
        if (d.state != CopyState::Planned || !d.node) continue;
        d.copy = free_copy_path(job_.site, d.number, &names_);
        if (d.copy.empty()) {
          job_.report.tell(formatted("`bright red`ERROR: No free name for a package copy to %s\n\r",
                                   printable_text(d.node->name).c_str()),
                         "ERROR: No free name for a package copy");
          fail(&p, &d, NETMAIL_GENERAL_FAILURE);
          continue;
        }
        if (!attachment_fits(job_, d.copy)) {
          int result = send_copy(job_, *d.node, p.send.package, d.copy);
          d.copy.clear();
          fail(&p, &d, result);
          show_netmail_result(job_.report, result);
          continue;
        }
        d.state = CopyState::Copying;
        p.named = true;
        named = true;
      }
    }
    return !named || save_plans_where([](const Package& p) { return p.named; });
  }

  // Every copy is made, then all are forced to the disk at once.
  bool make_copies() {
    if (!waiting(CopyState::Copying)) return true;
    DurableBatch copies;
    std::vector<std::pair<Package*, Destination*>> made;
    bool stopped = false;
    for (Package& p : packages_) {
      if (!p.planned) continue;
      for (Destination& d : p.plan) {
        if (d.state != CopyState::Copying || !d.node || d.held) continue;
        if (stopped) {
          // What stopped a copy (a full disk, mostly) stops the others.
          if (!d.copy.empty()) fail(&p, &d, NETMAIL_GENERAL_FAILURE);
          continue;
        }
        if (plat::file_exists(d.copy)) plat::remove_file(d.copy);  // a part a dead run left
        // An entry's package is never changed once planned, so each copy
        // may be a second name for it: the mailer removes its own.
        if (!copies.share(p.send.package, d.copy)) {
          job_.report.tell(formatted("`bright red`ERROR: Opening file: %s.\n\r", d.copy.c_str()),
                         "ERROR: Could not make the package copy for the mailer");
          if (!d.copy.empty()) fail(&p, &d, NETMAIL_GENERAL_FAILURE);
          stopped = true;
          continue;
        }
        made.emplace_back(&p, &d);
      }
    }
    if (made.empty()) return true;
    if (!copies.flush()) {
      job_.report.tell("`bright red`ERROR: The package copies could not be forced to the disk\n\r",
                     "ERROR: Package copies not forced to the disk; they are made again next run");
      for (auto& [p, d] : made) fail(p, d, NETMAIL_GENERAL_FAILURE);
      return false;
    }
    for (auto& [p, d] : made) {
      d->state = CopyState::Copied;
      p->dirty = p->copied = true;
    }
    return save_plans_where([](const Package& p) { return p.copied; });
  }

  // Every copied destination's netmail is written and forced to the disk,
  // and only then each is given its number, for the mailer to see.
  bool announce_copies() {
    if (!waiting(CopyState::Copied)) return true;
    if (attach_by_flow_files(job_.site)) return list_in_flow_files();
    NetmailContext context = package_netmail(job_.site);
    NetmailBatch mails(job_.netmail_numbers, context.netmail_dir);
    std::vector<std::pair<Package*, Destination*>> added;
    std::vector<int> results;
    for (Package& p : packages_) {
      if (!p.planned) continue;
      for (Destination& d : p.plan) {
        if (d.state != CopyState::Copied || !d.node || d.held) continue;
        std::snprintf(context.subject, sizeof context.subject, "%s", attachment_for(d.copy, job_.binkley_names).c_str());
        added.emplace_back(&p, &d);
        results.push_back(mails.add_message(&context, d.node, "", 0));
      }
    }
    std::vector<bool> numbered = mails.publish();
    int failed = 0, failure = NETMAIL_SUCCESS;
    for (size_t i = 0; i < added.size(); ++i) {
      auto [p, d] = added[i];
      if (results[i] == NETMAIL_SUCCESS && numbered[i]) {
        d->state = CopyState::Sent;
        d->node = nullptr;
        ++p->outcome.sent;
        continue;
      }
      failure = results[i] == NETMAIL_SUCCESS ? NETMAIL_GENERAL_FAILURE : results[i];
      // Without its netmail nobody would ever send or delete the copy: it
      // is made again, under a new name, by the next run.
      d->state = CopyState::Planned;
      p->unannounced.push_back(d->copy);
      d->copy.clear();
      p->dirty = true;
      fail(p, d, failure);
      ++failed;
    }
    // The netmail result itself is shown at the end of the send.
    if (failed > 0)
      job_.report.tell(formatted("`bright red`ERROR: %d package netmail(s) could not be written\n\r", failed),
                     formatted("ERROR: %d package netmail(s) not written; their copies wait for the next run", failed));
    return true;
  }

  // The copies to one node, and its busy flag.
  struct NodeFlow {
    std::string address;  // printable
    std::vector<std::pair<Package*, Destination*>> copies;
    BusyFlag flag;
    BusyFlag::Take taken = BusyFlag::Take::Busy;
  };

  // The flags of every node, tried again a few times while a node is busy.
  static void take_busy_flags(std::map<std::string, NodeFlow>* nodes) {
    for (int attempt = 0;; ++attempt) {
      bool busy = false;
      for (auto& [stem, n] : *nodes) {
        if (n.taken == BusyFlag::Take::Busy) n.taken = n.flag.take(stem);
        busy = busy || n.taken == BusyFlag::Take::Busy;
      }
      if (!busy || attempt + 1 >= kBusyTries) return;
      plat::sleep_ms(kBusyWaitMs);
    }
  }

  // Every copied destination gets a line in its node's flow file, written
  // while this run holds the node's busy flag: all the flow files are
  // forced to the disk at once, and each then replaces its old one whole
  // (FlowAppends).  A copy listed already (by a run that died after its
  // line went in) counts as sent.  A node still busy after the tries keeps
  // its copies for the next run.
  bool list_in_flow_files() {
    const std::string outbound = binkley_outbound_directory(job_.site);
    std::map<std::string, NodeFlow> nodes;
    NetAddress own;
    net_address_parse(&own, job_.site.config.this_bbs_address);
    const int zone = own.zone != 0 ? own.zone : 1;
    const bool outbound_there = plat::is_directory(outbound);
    for (Package& p : packages_) {
      if (!p.planned) continue;
      for (Destination& d : p.plan) {
        if (d.state != CopyState::Copied || !d.node || d.held) continue;
        if (!outbound_there) {
          fail(&p, &d, NETMAIL_GENERAL_FAILURE);  // not the netmail directory: said below
          continue;
        }
        NetAddress to;
        net_address_parse(&to, d.node->address);
        NodeFlow& n = nodes[flow_stem(outbound, zone, to)];
        n.address = printable_text(d.node->address, sizeof d.node->address);
        n.copies.emplace_back(&p, &d);
      }
    }
    if (!outbound_there) {
      job_.report.tell(formatted("`bright red`ERROR: binkd's outbound %s (BinkleyOutbound) is not a directory\n\r",
                               printable_text(outbound.c_str()).c_str()),
                     "ERROR: binkd's outbound (BinkleyOutbound) is not a directory; the package copies wait for "
                     "the next run");
      return true;
    }
    take_busy_flags(&nodes);
    const FlowFlavour flavour = flow_flavour(job_.site.netmail.crash != 0, job_.site.netmail.hold != 0);
    FlowAppends appends;
    std::vector<std::pair<Package*, Destination*>> added;
    for (auto& [stem, n] : nodes) {
      if (n.taken == BusyFlag::Take::Busy) {
        job_.report.sayf("`bright red`     - binkd or another program is busy with %s: its package copy waits for the "
                         "next run\n\r",
                         n.address.c_str());
        job_.report.note(formatted("The node %s is busy (its .bsy or .csy flag is there): its package copy waits "
                                   "for the next run", n.address.c_str()));
        for (auto& [p, d] : n.copies) d->held = true;
        continue;
      }
      if (n.taken == BusyFlag::Take::Failed) {
        job_.report.tell(formatted("`bright red`ERROR: Could not make the busy flag %s.bsy\n\r",
                                 printable_text(stem.c_str()).c_str()),
                       "ERROR: Could not make a busy flag in binkd's outbound; the package copy waits for the next run");
        for (auto& [p, d] : n.copies) fail(p, d, NETMAIL_GENERAL_FAILURE);
        continue;
      }
      for (auto& [p, d] : n.copies) {
        const std::string copy = plat::absolute_path(d->copy);
        // Listed already, by a run that died after its line went in (in the
        // flow file of another flavour, should Crash or Hold have changed
        // since): sent.
        if (node_lists(stem, copy)) {
          mark_sent(p, d);
          continue;
        }
        appends.add(stem + flow_extension(flavour), copy);
        added.emplace_back(p, d);
      }
    }
    std::vector<bool> listed = appends.publish();
    int failed = 0;
    for (size_t i = 0; i < added.size(); ++i) {
      auto [p, d] = added[i];
      if (listed[i]) {
        mark_sent(p, d);
        continue;
      }
      // The copy is whole: the next run lists it.
      fail(p, d, NETMAIL_GENERAL_FAILURE);
      ++failed;
    }
    if (failed > 0)
      job_.report.tell(formatted("`bright red`ERROR: %d package copies could not be listed in binkd's flow files\n\r", failed),
                     formatted("ERROR: %d package copies not listed in binkd's flow files; they wait for the next run",
                               failed));
    return true;
  }

  static void mark_sent(Package* p, Destination* d) {
    d->state = CopyState::Sent;
    d->node = nullptr;
    p->dirty = true;
    ++p->outcome.sent;
  }

  // With destinations still owed a copy the plan says what was done; the
  // copies whose netmail failed go only once it no longer names them.
  static bool pending(const Package& p) {
    for (const Destination& d : p.plan)
      if (d.state != CopyState::Sent) return true;
    return false;
  }
  void keep_what_waits() {
    auto kept = [](const Package& p) { return pending(p) && p.dirty; };
    if (!save_plans_where(kept)) return;
    for (Package& p : packages_)
      if (p.planned && pending(p))
        for (const std::string& copy : p.unannounced) plat::remove_file(copy);
  }

  LeagueJob& job_;
  std::vector<Package> packages_;
  CopyNames names_;
  bool bundled_ = false;
};

}  // namespace

std::vector<SendOutcome> send_planned_copies(LeagueJob& job, const std::vector<PlannedSend>& sends,
                                             bool routing_notice, bool bundled) {
  return CopySending(job, sends, bundled).run(routing_notice);
}

SendOutcome send_planned_copies(LeagueJob& job, const std::string& entry, const std::string& package,
                                bool routing_notice) {
  return send_planned_copies(job, {PlannedSend{entry, package, nullptr}}, routing_notice, false).front();
}

SendOutcome send_entry(LeagueJob& job, const std::string& entry, bool routing_notice) {
  SendOutcome outcome = send_planned_copies(job, entry, entry + kPackage, routing_notice);
  if (outcome.pending > 0) {
    job.report.sayf("`bright red`     - %d destination(s) not sent; the package waits in %s for the next run\n\r",
                    outcome.pending, printable_text(entry.c_str()).c_str());
    job.report.note("Package copies not sent; the package waits in OUTBOUND/SENDING for the next run");
    return outcome;
  }
  // The entry holds the tag until the tag's own file does: without either, a
  // run that dies before the day is done would make the package again.
  std::string tag = read_text(entry + kTag);
  if (!tag.empty() && !replace_file_durably(last_tag_path(), tag)) {
    job.report.tell(formatted("`bright red`ERROR: Could not write %s; the sent package stays in %s for the next run\n\r",
                             printable_text(last_tag_path().c_str()).c_str(), printable_text(entry.c_str()).c_str()),
                   "ERROR: Could not write the tag of the latest package; it stays in OUTBOUND/SENDING");
    job.report.count_failure();
    return outcome;
  }
  plat::remove_tree(entry);
  remove_if_empty(sending_directory());
  return outcome;
}

std::string finish_interrupted_packing(LeagueJob& job, const std::vector<LeagueNode>& destinations) {
  plat::remove_tree(game_path("OUTBOUND/PACKING.NEW/"));
  if (!plat::is_directory(packing_directory())) return "";
  job.report.note("Packing the outbound package that an earlier run began");
  // What the run that died had still to move waits in OUT with whatever
  // came since: it all goes into the package it began.
  std::vector<std::string> waiting = waiting_in_out();
  if (!force_files(waiting)) {
    job.report.say("`bright red`ERROR: Could not force the files of OUT to the disk to pack them\n\r");
    job.report.note("ERROR: Could not force the files of OUT to the disk; the package waits for the next run");
    job.report.count_failure();
    return "";
  }
  move_out_into_packing();
  return commit_packing(job, destinations);
}

std::string pack_own_package(LeagueJob& job, const std::vector<LeagueNode>& destinations, const std::string& tag) {
  if (plat::list_directory(game_path("OUT/"), "*").empty()) return "";
  make_directory_if_missing(game_path("OUTBOUND"));
  // The packing directory comes into being with its tag in one rename: a
  // run that dies while packing has always said what it was packing.  The
  // files it is to take are forced with the tag.
  std::string fresh = game_path("OUTBOUND/PACKING.NEW/");
  plat::remove_tree(fresh);
  std::string packing = packing_directory();
  std::vector<std::string> waiting = waiting_in_out();
  if (!plat::make_directory(fresh) || !plat::make_directory(fresh + "FILES") ||
      !(tag.empty() ? force_files(waiting) : replace_file_durably(fresh + kTag, tag, waiting)) ||
      !plat::rename_durably(fresh.substr(0, fresh.size() - 1), packing.substr(0, packing.size() - 1))) {
    job.report.sayf("`bright red`ERROR: Could not make %s to put the package together\n\r", packing.c_str());
    job.report.note("ERROR: Could not make OUTBOUND/PACKING");
    plat::remove_tree(fresh);
    job.report.count_failure();
    return "";
  }
  move_out_into_packing();
  return commit_packing(job, destinations);
}

std::string take_for_forwarding(LeagueJob& job, const std::string& received,
                                const std::vector<LeagueNode>& destinations) {
  std::string packing = game_path("OUTBOUND/FORWARD/");
  plat::remove_tree(packing);
  make_directory_if_missing(game_path("OUTBOUND"));
  if (!plat::make_directory(packing) || !plan_copies(job, packing, destinations) ||
      !(plat::rename_durably(received, packing + kPackage) ||
        (plat::copy_file(received, packing + kPackage, false) && plat::remove_file(received)))) {
    plat::remove_tree(packing);
    job.report.count_failure();
    return "";
  }
  return commit_entry(job, packing);
}

namespace {

// The plans of the packages in a bundle say that the bundle carries them to
// its destination, as the run that made it may have died before they did.
// Only plans of the inbound job's entries are touched.  False when a plan
// could not be written (reported): the bundle then waits, or its sources
// would be sent there again.
bool settle_bundled_sources(const LeagueJob& job, const std::string& entry) {
  std::string text = read_text(entry + kSources);
  if (text.empty()) return true;
  std::map<std::string, std::set<int>> bundled;
  std::istringstream in(text);
  std::string line;
  const std::string taken = taken_directory();
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int number = 0;
    std::string source;
    if (!(words >> number >> source)) continue;
    if (source.size() <= taken.size() || source.compare(0, taken.size(), taken) != 0 || source.back() != '/' ||
        !archive_name_is_plain(source.substr(taken.size(), source.size() - taken.size() - 1)))
      continue;
    bundled[source].insert(number);
  }
  for (const auto& [source, numbers] : bundled) {
    if (!has_plan(source)) continue;
    std::vector<Destination> plan = read_plan(source);
    bool changed = false;
    for (Destination& d : plan) {
      if (!numbers.count(d.number) || d.state == CopyState::Sent) continue;
      if (d.state == CopyState::Copying && plat::file_exists(d.copy)) plat::remove_file(d.copy);
      d.state = CopyState::Sent;
      d.copy.clear();
      changed = true;
    }
    if (changed && !write_plan(job, source, plan)) return false;
  }
  return true;
}

}  // namespace

void resume_pending_sends(LeagueJob& job) {
  std::string dir = sending_directory();
  if (plat::is_regular_file(durable_work_path(last_tag_path()))) plat::remove_file(durable_work_path(last_tag_path()));
  // A forward that was being put together when a run died: with its package
  // in it, it becomes the entry it was to be; without, the package is still
  // where it came from.
  std::string forward = game_path("OUTBOUND/FORWARD/");
  if (plat::is_regular_file(forward + kPackage) && has_plan(forward)) commit_entry(job, forward);
  plat::remove_tree(forward);
  // A bundle not committed: its packages are owed as they were.
  plat::remove_tree(bundling_directory());
  for (const std::string& name : plat::list_directory(dir, "*", false)) {
    std::string entry = dir + name + "/";
    if (!plat::is_directory(entry)) continue;
    if (!plat::is_regular_file(entry + kPackage) || !has_plan(entry)) {
      plat::remove_tree(entry);
      continue;
    }
    if (!settle_bundled_sources(job, entry)) {
      job.report.count_failure();
      continue;
    }
    job.report.say("`cyan`     - Sending a package that an earlier run did not finish\n\r");
    send_entry(job, entry, false);
  }
  remove_if_empty(dir);
}

bool own_package_made(const std::string& tag) {
  if (tag.empty()) return false;
  if (read_text(last_tag_path()) == tag) return true;
  for (const std::string& name : plat::list_directory(sending_directory(), "*", false))
    if (read_text(sending_directory() + name + "/" + kTag) == tag) return true;
  if (read_text(packing_directory() + kTag) == tag) return true;
  return false;
}
