#include "league/package_journal.h"

#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <map>
#include <sstream>

#include "core/byte_order.h"
#include "core/durable_file.h"
#include "core/game.h"
#include "core/shared_file.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "league/league_jobs.h"
#include "league/package_authority.h"
#include "league/player_merge.h"
#include "league/reset_record.h"
#include "league/tournament_mark.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "league/league_job.h"

namespace {

const char* const kPackage = "PACKAGE.ZIP";
const char* const kState = "STATE";
const char* const kMail = "MAIL.DAT";
const char* const kMailPlan = "MAILPLAN";

const char* step_word(TakenStep step) {
  switch (step) {
    case TakenStep::Messages: return "MESSAGES";
    case TakenStep::Reset: return "RESET";
    case TakenStep::Forward: return "FORWARD";
    case TakenStep::Held: return "HELD";
    case TakenStep::Finished: return "FINISHED";
  }
  return "MESSAGES";
}

bool step_of(const std::string& word, TakenStep* step) {
  for (TakenStep s : {TakenStep::Messages, TakenStep::Reset, TakenStep::Forward, TakenStep::Held, TakenStep::Finished})
    if (word == step_word(s)) {
      *step = s;
      return true;
    }
  return false;
}

std::string state_text(const TakenPackage& t) {
  char line[192];
  std::snprintf(line, sizeof line, "%d %" PRId32 " %016" PRIx64 " %d %d %d %s %" PRId32 " %d %d\n", t.mark.maker,
                t.mark.created, t.mark.hash, t.mark.carried_players ? 1 : 0, t.sender, t.has_address ? 1 : 0,
                step_word(t.step), t.tournament, t.hold ? 1 : 0, t.forwarded ? 1 : 0);
  return line;
}

[[nodiscard]] bool write_state(const LeagueJob& job, const TakenPackage& t) {
  if (replace_file_durably(t.entry + kState, state_text(t))) return true;
  job.report.sayf("`bright red`ERROR: Could not note the progress of a taken package in %s\n\r",
                  printable_text((t.entry + kState).c_str()).c_str());
  job.report.note("ERROR: Could not write the progress of a taken package");
  return false;
}

bool read_state(TakenPackage* t) {
  std::string text;
  if (read_whole_file(t->entry + kState, 4096, &text) != WholeFile::Read) return false;
  std::istringstream in(text);
  int maker = 0, players = 0, address = 0;
  std::string hash, step;
  if (!(in >> maker >> t->mark.created >> hash >> players >> t->sender >> address >> step)) return false;
  t->mark.maker = static_cast<int16_t>(maker);
  t->mark.hash = std::strtoull(hash.c_str(), nullptr, 16);
  t->mark.carried_players = players != 0;
  t->has_address = address != 0;
  // An entry written by a build without tournament marks has none.
  int32_t tournament = 0;
  int hold = 0, forwarded = 0;
  if (in >> tournament >> hold >> forwarded) {
    t->tournament = tournament > 0 ? tournament : 0;
    t->hold = hold != 0 && t->tournament > 0;
    t->forwarded = forwarded != 0;
  }
  return step_of(step, &t->step);
}

[[nodiscard]] bool advance(const LeagueJob& job, TakenPackage* t, TakenStep step) {
  t->step = step;
  return write_state(job, *t);
}

// ---- messages --------------------------------------------------------------

struct MailBatch {
  bool done = false;
  int16_t account = 0;
  int64_t before = 0;   // the mailbox's length when the batch was planned
  size_t offset = 0;    // in MAIL.DAT
  size_t size = 0;
  int count = 0;        // messages in the batch
  std::string handle;   // the recipient, for the console
};

std::string plan_text(const std::vector<MailBatch>& plan) {
  std::string text;
  for (const MailBatch& b : plan) {
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %lld %zu %zu %d ", b.done ? 1 : 0, b.account,
                  static_cast<long long>(b.before), b.offset, b.size, b.count);
    text += line + b.handle + "\n";
  }
  return text;
}

std::vector<MailBatch> read_plan(const std::string& entry) {
  std::vector<MailBatch> plan;
  std::string text;
  if (read_whole_file(entry + kMailPlan, 1 << 24, &text) != WholeFile::Read) return plan;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    MailBatch b;
    int done = 0, account = 0;
    long long before = 0;
    if (!(words >> done >> account >> before >> b.offset >> b.size >> b.count)) continue;
    // A plan damaged on disk must not send a batch elsewhere or run away.
    if (account < 0 || account > INT16_MAX || before < 0) continue;
    b.done = done != 0;
    b.account = static_cast<int16_t>(account);
    b.before = before;
    b.count = std::clamp(b.count, 0, static_cast<int>(std::min<size_t>(b.size / MAILBOX_HEADER_SIZE, INT_MAX)));
    std::getline(words >> std::ws, b.handle);
    plan.push_back(b);
  }
  return plan;
}

void report_undeliverable(const LeagueJob& job, const LeagueMessage& m) {
  std::string to = printable_text(m.recipient_handle, HANDLE_FIELD_SIZE);
  std::string to_real = printable_text(m.recipient_real_name, REAL_NAME_FIELD_SIZE);
  std::string from = printable_text(m.message.sender_handle, HANDLE_FIELD_SIZE);
  std::string from_real = printable_text(m.message.sender_real_name, REAL_NAME_FIELD_SIZE);
  job.report.sayf("`bright red`     - No player %s (%s) here: the message from %s (%s) of %s is not delivered\n\r",
                  to.c_str(), to_real.c_str(), from.c_str(), from_real.c_str(),
                  printable_text(bbs_name(job.site, m.message.sender_bbs)).c_str());
  std::string line = "Undeliverable league message from " + from + " (" + from_real + ") of BBS " +
                     std::to_string(m.message.sender_bbs) + " to " + to + " (" + to_real + "): no such player here";
  job.report.note(line);
}

// A message that claims a sender of another BBS than the package's maker:
// a BBS speaks only for its own players.
void report_claimed_sender(const LeagueJob& job, const LeagueMessage& m, int maker) {
  std::string to = printable_text(m.recipient_handle, HANDLE_FIELD_SIZE);
  std::string from = printable_text(m.message.sender_handle, HANDLE_FIELD_SIZE);
  std::string claimed = printable_text(bbs_name(job.site, m.message.sender_bbs));
  std::string made = printable_text(bbs_name(job.site, static_cast<int16_t>(maker)));
  job.report.sayf("`bright red`     - Refused: the message to %s from %s of %s in a package made by %s\n\r", to.c_str(),
                  from.c_str(), claimed.c_str(), made.c_str());
  std::string line = "League message refused: it claims " + from + " of BBS " + std::to_string(m.message.sender_bbs) +
                     " as its sender, but BBS " + std::to_string(maker) + " made the package (to " + to + ")";
  job.report.note(line);
}

// The batches of one package's messages as they are read: one a mailbox,
// in the order of each mailbox's first message.
struct MailPlan {
  std::vector<MailBatch> batches;
  std::map<int16_t, std::string> records;  // by account: the batch's mailbox records
  std::map<int16_t, size_t> index;         // by account: its batch in `batches`

  void add(const PlayerEntry& to, const LeagueMessage& message) {
    auto found = index.find(to.account);
    if (found == index.end()) {
      MailBatch b;
      b.account = to.account;
      b.before = plat::file_size(mailbox_path(to.account));
      if (b.before < 0) b.before = 0;
      b.handle = printable_text(message.recipient_handle, HANDLE_FIELD_SIZE);
      found = index.emplace(to.account, batches.size()).first;
      batches.push_back(b);
    }
    ++batches[found->second].count;
    records[to.account] += encode_mailbox_record(message.message);
  }
};

// The player of this BBS a message is addressed to, by handle and real name;
// nullptr when there is none.
const PlayerEntry* recipient_of(const std::vector<PlayerEntry>& players, const LeagueMessage& message) {
  for (const PlayerEntry& e : players)
    if (strncasecmp(e.handle, message.recipient_handle, HANDLE_FIELD_SIZE) == 0 &&
        strncasecmp(e.real_name, message.recipient_real_name, REAL_NAME_FIELD_SIZE) == 0)
      return &e;
  return nullptr;
}

// Reads the open message file `fd` into `plan` up to its end or the first
// message that is cut short or damaged.  A message whose sender is of
// another BBS than `maker` (-1: not known), or for nobody here, is reported
// and left out.
void read_messages(const LeagueJob& job, int fd, int maker, const std::vector<PlayerEntry>& players, MailPlan* plan) {
  const std::string base = game_identity.base_name;
  for (;;) {
    LeagueMessage message;
    RecordRead read = read_league_message(fd, &message);
    if (read == RecordRead::End) return;
    if (read == RecordRead::Short) {
      job.report.note("ERROR: League message file ends inside a message; the rest is ignored");
      return;
    }
    if (read == RecordRead::Damaged) {
      job.report.sayf("`bright red`ERROR: A damaged league message ends the reading of IN/%s_M.%d\n\r", base.c_str(),
                      job.site.bbs_number);
      job.report.note("ERROR: League message with a bad length; the rest of the file is ignored");
      return;
    }
    if (maker >= 0 && message.message.sender_bbs != maker) {
      report_claimed_sender(job, message, maker);
      continue;
    }
    const PlayerEntry* to = recipient_of(players, message);
    if (to)
      plan->add(*to, message);
    else
      report_undeliverable(job, message);
  }
}

// The batches' records one after the other, as MAIL.DAT holds them, each
// batch given its place in it.
std::string lay_out_mail(MailPlan* plan) {
  std::string mail;
  for (MailBatch& b : plan->batches) {
    b.offset = mail.size();
    b.size = plan->records[b.account].size();
    mail += plan->records[b.account];
  }
  return mail;
}

// Reads the league messages for this BBS and sorts them into one batch per
// mailbox, written to MAIL.DAT and MAILPLAN.  A message whose sender is of
// another BBS than `maker` (the package's, -1 when not known) is refused.
// False when they could not be written.
bool plan_messages(const LeagueJob& job, const std::string& entry, int maker, MessageRecipients* recipients) {
  std::string path = entry + league_file_name("M." + std::to_string(job.site.bbs_number));
  MailPlan plan;
  if (plat::is_regular_file(path)) {
    plat::OpenError error;
    int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
    if (fd < 0) {
      job.report.sayf("`bright red`ERROR: Couldn't create/open the IN/%s_M.%d file\n\r", game_identity.base_name,
                      job.site.bbs_number);
      job.report.note("ERROR: Couldn't create/open the IN/GAME_M.<BBS> file");
      return false;
    }
    read_messages(job, fd, maker, recipients->players(job.site), &plan);
    plat::close_file(fd);
  }
  if (plan.batches.empty()) {
    // Nothing to deliver, so nothing a crash could lose: no plan is kept.
    plat::remove_file(path);
    return true;
  }
  const std::string mail = lay_out_mail(&plan);
  if (!replace_file_durably(entry + kMail, mail) || !replace_file_durably(entry + kMailPlan, plan_text(plan.batches))) {
    job.report.say("`bright red`ERROR: Could not plan the delivery of the package's messages\n\r");
    job.report.note("ERROR: Could not write the delivery plan of a package's messages");
    return false;
  }
  plat::remove_file(path);
  return true;
}

enum class BatchFound { InMailbox, Missing, TornPartStays };

// Whether the mailbox holds the batch from where it ended when the batch
// was planned (or anywhere, when a reader has since rewritten it shorter).
BatchFound find_batch_in_mailbox(const MailBatch& b, const std::string& batch) {
  std::string box;
  if (read_whole_file(mailbox_path(b.account), NO_FILE_LIMIT, &box) != WholeFile::Read) return BatchFound::Missing;
  size_t from = static_cast<size_t>(b.before) <= box.size() ? static_cast<size_t>(b.before) : 0;
  if (box.find(batch, from) != std::string::npos) return BatchFound::InMailbox;
  // A run that died in the middle of the append left the first part of the
  // batch at the mailbox's end: it goes again, or the records after it would
  // start inside it.  Until that part is cut off, the batch waits.
  size_t before = static_cast<size_t>(b.before);
  if (box.size() > before && box.size() < before + batch.size() &&
      batch.compare(0, box.size() - before, box, before, box.size() - before) == 0) {
    int fd = open_shared_handle(mailbox_path(b.account), plat::OPEN_READ_WRITE);
    if (fd < 0) return BatchFound::TornPartStays;
    bool cut = plat::file_length_fd(fd) != static_cast<int64_t>(box.size()) || plat::truncate_fd(fd, b.before);
    plat::close_file(fd);
    if (!cut) return BatchFound::TornPartStays;
  }
  return BatchFound::Missing;
}

bool deliver_messages(const LeagueJob& job, const std::string& entry) {
  std::vector<MailBatch> plan = read_plan(entry);
  std::string mail;
  if (!plan.empty() && read_whole_file(entry + kMail, NO_FILE_LIMIT, &mail) != WholeFile::Read) return false;
  for (MailBatch& b : plan) {
    if (b.done) continue;
    if (b.offset > mail.size() || b.size > mail.size() - b.offset) {
      b.done = true;  // a plan that does not fit its messages: nothing of it can be trusted
      continue;
    }
    std::string batch = mail.substr(b.offset, b.size);
    BatchFound found = find_batch_in_mailbox(b, batch);
    if (found == BatchFound::TornPartStays) {
      job.report.sayf("`bright red`ERROR: Could not cut off a message batch cut short in %s\n\r",
                      printable_text(mailbox_path(b.account).c_str()).c_str());
      job.report.note("ERROR: Could not cut off a message batch cut short in a player's .MSG file");
      return false;
    }
    if (found == BatchFound::Missing) {
      std::string box = mailbox_path(b.account);
      DurableAppend appended = append_durably(box, batch);
      if (appended != DurableAppend::Ok) {
        job.report.sayf("`bright red`ERROR: Couldn't create/open the Player's .MSG file\n\r");
        job.report.note("ERROR: Couldn't create/open the Player's .MSG file");
        // Something that is no mailbox file stands in its place: these
        // messages cannot be delivered, now or later.  Anything else (a full
        // disk, a mailbox held past the retries) waits for the next run.
        if (plat::file_exists(box) && !plat::is_regular_file(box)) {
          b.done = true;
          if (!replace_file_durably(entry + kMailPlan, plan_text(plan))) return false;
          continue;
        }
        return false;
      }
    }
    b.done = true;
    for (int i = 0; i < b.count; ++i)
      job.report.sayf("`cyan`Message for `bright cyan`%s`cyan` received.\n\r", b.handle.c_str());
    if (!replace_file_durably(entry + kMailPlan, plan_text(plan))) return false;
  }
  return true;
}

// Plans (once) and delivers the messages for this BBS that `dir` holds, of
// a package made by `maker`.
bool deliver_planned_messages(const LeagueJob& job, const std::string& dir, int maker, MessageRecipients* recipients) {
  if (!plat::is_regular_file(dir + kMailPlan) && !plan_messages(job, dir, maker, recipients)) return false;
  if (!deliver_messages(job, dir)) return false;
  plat::remove_file(dir + kMailPlan);
  plat::remove_file(dir + kMail);
  return true;
}

// ---- the reset notice ------------------------------------------------------

// Whether the entry holds a reset notice with the signature.  A notice of
// other words is removed.
bool holds_reset_notice(const std::string& entry) {
  std::string path = entry + league_file_name("N.DAT");
  if (!plat::file_exists(path)) return false;
  std::string bytes;
  read_whole_file(path, 64, &bytes);
  bool signed_notice = bytes.size() == RESET_NOTICE_SIZE;
  for (size_t i = 0; signed_notice && i < 3; ++i)
    signed_notice = get_le16_signed(bytes, 2 * i) == RESET_SIGNATURE[i];
  if (!signed_notice) plat::remove_file(path);
  return signed_notice;
}

// Whether the reset the notice of `t` orders is made here already.  A notice
// in a package with a tournament mark orders that tournament: made once this
// BBS is in it (the inbound job joins the coordinator's newer tournament
// before it takes the package).  Without a mark, the reset this notice
// began, and which a run that died left half done, was finished as the run
// started: the record holds the notice's time.
bool reset_made_already(const Site& site, const TakenPackage& t, const ResetRecord& record) {
  if (t.tournament > 0) {
    int32_t ours = this_tournament(site);
    return ours > 0 && ours >= t.tournament;
  }
  return record.league_reset_at == t.mark.created && record.step != ResetStep::None;
}

bool obey_reset(LeagueJob& job, const TakenPackage& t, MessageRecipients* recipients) {
  if (!holds_reset_notice(t.entry)) return true;
  if (!reset_made_already(job.site, t, read_reset_record())) {
    job.report.sayf("`bright cyan`     - Forced reset message found\n\r");
    job.report.note("Game Reset from remote system");
    note_reset_notice(job, t.mark.created);
    forced_reset(job, ResetScope::League, t.mark.created, t.tournament);
    recipients->forget();  // the reset took the players with it
  }
  plat::remove_file(t.entry + league_file_name("N.DAT"));
  return true;
}

std::string entry_id() {
  char id[40];
  for (int n = 0;; ++n) {
    std::snprintf(id, sizeof id, "%012lld-%03d", static_cast<long long>(plat::now_seconds()), n);
    if (!plat::file_exists(taken_directory() + id)) return id;
  }
}

}  // namespace

const std::vector<PlayerEntry>& MessageRecipients::players(const Site& site) {
  if (loaded_) return players_;
  load_player_directory(ORDER_BY_WEALTH);
  // The messages are for this BBS's players; another BBS's player of the
  // same handle and name is not the one meant.
  players_.clear();
  for (const PlayerEntry& e : player_directory)
    if (e.home_bbs == site.bbs_number || e.home_bbs == 0) players_.push_back(e);
  loaded_ = true;
  return players_;
}

bool deliver_package_messages(const LeagueJob& job, const std::string& dir, int maker) {
  MessageRecipients recipients;
  return deliver_planned_messages(job, dir, maker, &recipients);
}

std::string taken_directory() { return game_path("IN/TAKEN/"); }

size_t commit_taken_packages(LeagueJob& job, const std::vector<TakenStaging>& stagings) {
  if (stagings.empty()) return 0;
  if (!plat::is_directory(taken_directory())) plat::make_directory(taken_directory());
  // The copy and the state of every package are forced to the disk in one
  // flush before any staging directory becomes an entry: an entry is never
  // there without both, and the run costs one forced write for all of them.
  // A package whose files cannot be written (a disk gone full) waits with
  // those after it; the ones before are still kept.
  DurableBatch files;
  size_t ready = 0;
  for (const TakenStaging& s : stagings) {
    s.taken->entry = s.staging;
    if (!files.copy(s.package, s.staging + kPackage, true)) break;
    if (!files.write_new(s.staging + kState, state_text(*s.taken))) break;
    ++ready;
  }
  size_t made = 0;
  if (files.flush()) {
    for (size_t i = 0; i < ready; ++i) {
      const TakenStaging& s = stagings[i];
      std::string entry = taken_directory() + entry_id();
      std::string from = s.staging;
      if (!from.empty() && from.back() == '/') from.pop_back();
      if (!plat::rename_durably(from, entry)) break;
      s.taken->entry = entry + "/";
      ++made;
    }
  }
  if (made < stagings.size()) {
    job.report.sayf(
        "`bright red`ERROR: Could not keep the package in %s while it is taken; it stays for the next run\n\r",
        taken_directory().c_str());
    job.report.note("ERROR: Could not keep a package in IN/TAKEN; it stays in the inbound directory");
    job.report.count_failure();
  }
  return made;
}

std::vector<TakenPackage> taken_packages(const LeagueJob& job) {
  std::vector<TakenPackage> found;
  // A directory made for the first entry by a run that died before it.
  if (plat::is_directory(taken_directory()) && plat::list_directory(taken_directory(), "*", false).empty())
    plat::remove_tree(taken_directory());
  for (const std::string& name : plat::list_directory(taken_directory(), "*", false)) {
    TakenPackage t;
    t.entry = taken_directory() + name + "/";
    if (!plat::is_directory(t.entry)) continue;
    if (!read_state(&t)) {
      job.report.sayf("`bright red`ERROR: The taken package %s has no readable state; it is removed\n\r",
                      printable_text(t.entry.c_str()).c_str());
      job.report.note("ERROR: A taken package without a readable state was removed");
      plat::remove_tree(t.entry);
      continue;
    }
    found.push_back(t);
  }
  return found;
}

namespace {

void remove_entry(const TakenPackage& t) {
  plat::remove_tree(t.entry);
  if (plat::list_directory(taken_directory(), "*", false).empty()) plat::remove_tree(taken_directory());
}

// A package whose copies are all sent: finished, or held for its tournament.
void forwarding_done(LeagueJob& job, TakenPackage* t) {
  if (!t->hold) {
    t->step = TakenStep::Finished;
    remove_entry(*t);
    return;
  }
  t->forwarded = true;
  if (!advance(job, t, TakenStep::Held)) job.report.count_failure();  // forwarded again next run: its receivers know it
  job.report.sayf("`cyan`     - It belongs to tournament %d, which this BBS has not reached: it waits until then\n\r",
                  static_cast<int>(t->tournament));
}

enum class HeldTurn { Waits, Dropped, Released, Failed };

// A held package once this BBS is in its tournament: its players merged, and
// from then on taken like any other (its copies went when it came).  One of
// a tournament this BBS has passed is dropped.
HeldTurn take_turn_of_held(const LeagueJob& job, TakenPackage* t) {
  int32_t ours = this_tournament(job.site);
  if (ours > 0 && ours < t->tournament) return HeldTurn::Waits;
  if (ours != t->tournament) {
    job.report.sayf("`cyan`     - A package of tournament %d, which this BBS has passed, is dropped\n\r",
                    static_cast<int>(t->tournament));
    job.report.note("Held package of tournament " + std::to_string(t->tournament) + " dropped: this BBS is past it");
    remove_entry(*t);
    return HeldTurn::Dropped;
  }
  std::string players = t->entry + upper(league_file_name("P.DAT"));
  if (plat::is_regular_file(players) && !merge_player_packages(job, {PlayerPackage{players, t->mark.maker}}))
    return HeldTurn::Failed;
  t->hold = false;
  if (!advance(job, t, TakenStep::Messages)) return HeldTurn::Failed;
  plat::remove_file(players);
  job.report.sayf("`cyan`     - A package that waited for tournament %d is taken\n\r", static_cast<int>(t->tournament));
  return HeldTurn::Released;
}

// Forwards the packages of `group` together and removes the entries whose
// every copy is sent.  False when some must wait for the next run.
bool forward_group(LeagueJob& job, std::vector<TakenPackage*>* group) {
  if (group->empty()) return true;
  std::vector<ForwardedEntry> entries;
  for (TakenPackage* t : *group) entries.push_back({t->entry, t->entry + kPackage, t->sender, t->mark.maker});
  std::vector<bool> sent = forward_from_entries(job, entries);
  bool all = true;
  for (size_t i = 0; i < group->size(); ++i) {
    if (!sent[i]) {
      all = false;
      continue;
    }
    forwarding_done(job, (*group)[i]);
  }
  group->clear();
  if (!all) job.report.count_failure();
  return all;
}

}  // namespace

bool finish_taken_packages(LeagueJob& job, const std::vector<TakenPackage*>& taken, MessageRecipients* recipients) {
  MessageRecipients own;
  if (!recipients) recipients = &own;
  // The packages' copies go out together, once the messages of each (and a
  // reset one of them orders) are done: a reset waits for the forwards of
  // the packages before it, as when each package is finished in turn.
  std::vector<TakenPackage*> group;
  for (TakenPackage* t : taken) {
    if (t->step == TakenStep::Held) {
      HeldTurn turn = take_turn_of_held(job, t);
      if (turn == HeldTurn::Failed) {
        job.report.count_failure();
        forward_group(job, &group);
        return false;
      }
      if (turn != HeldTurn::Released) continue;
    }
    // Doing the messages step again finds nothing left to do (its files go
    // once delivered), so the step is not noted; only an obeyed reset is,
    // since a reset made twice would take the players merged after it.
    if (t->step == TakenStep::Messages) {
      if (!deliver_planned_messages(job, t->entry, t->mark.maker, recipients)) {
        job.report.sayf(
            "`bright red`     - Not every message of this package is delivered; the rest waits for the next run\n\r");
        job.report.note("Messages of a package not delivered; they wait for the next run");
        job.report.count_failure();
        forward_group(job, &group);
        return false;
      }
      t->step = TakenStep::Reset;
    }
    if (t->step == TakenStep::Reset) {
      if (holds_reset_notice(t->entry)) {
        if (!forward_group(job, &group)) return false;
        if (!obey_reset(job, *t, recipients) || !advance(job, t, TakenStep::Forward)) {
          job.report.count_failure();
          return false;
        }
      }
      t->step = TakenStep::Forward;
    }
    if (t->forwarded) {
      t->step = TakenStep::Finished;
      remove_entry(*t);
    } else if (t->has_address) {
      group.push_back(t);
    } else {
      job.report.sayf("`bright cyan`     - Will not route information without FROMBBS.DAT file.\n\r");
      forwarding_done(job, t);
    }
  }
  return forward_group(job, &group);
}

bool finish_taken_package(LeagueJob& job, TakenPackage* t, MessageRecipients* recipients) {
  return finish_taken_packages(job, {t}, recipients);
}
