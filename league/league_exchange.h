// What the league jobs share among themselves: the package steps of the
// outbound and inbound jobs, the latest netmail result, the reset signature
// and the names of the league files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamesdk/league_config.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "league/route_record.h"

struct LeagueJob;

// The reset notice's three words.  Every copy of this program uses the same
// triple, so it is no secret and proves nothing: it only marks the file as
// a reset notice.  A notice counts when its words equal it in order and the
// coordinator made the package (league/package_authority.h).
constexpr int16_t RESET_SIGNATURE[3] = {0x5a52, 0x1110, -0x2b4d};
constexpr size_t RESET_NOTICE_SIZE = 6;

// "QEL_ZR_P.DAT" and friends: the base name, "_" and `suffix`.
std::string league_file_name(const std::string& suffix);
// "%-.20s League %-.3s": the user name league netmail is addressed to.
std::string league_netmail_name(const Site& site);
// The site's netmail settings with that name as the league name and as the
// sender and the recipient of every message.
NetmailContext league_netmail(const Site& site);
// The league identifier as the package extension: at most 3 characters.
std::string league_extension(const Site& site);

// Both false (reported) when the file could not be written whole.
[[nodiscard]] bool write_outbound_players(const LeagueJob& job);
// Fills the job's routing stamp for a package made now and writes it.
[[nodiscard]] bool write_route_record(LeagueJob& job);
// routing 0 packs OUT into a new package; routing 1 forwards `received`, a
// package from elsewhere, which it updates, copies and deletes ("" with
// routing 0).  `origin` is the BBS the data comes from.  Every copy goes
// through the sending entries of league/package_send.h; a package that an
// earlier run left half sent is sent first.  `tag` names what made a new
// package (own_package_made tells later whether it was made).
void send_package(LeagueJob& job, int routing, int origin, const std::string& received, const std::string& tag = "");
// Sends what packages of this BBS an earlier run left unsent, and nothing new.
void send_waiting_packages(LeagueJob& job);
// The destinations of a new package (routing 0) or of one forwarded from
// `origin` (routing 1), by the league's routing rules.
std::vector<LeagueNode> package_destinations(const Site& site, int routing, int origin);
// The destinations of a package made by `maker` (-1: not known) that
// `sender` handed over.  In a signed league the package is its signed
// maker's: a wagon-wheel hub passes it to every other BBS but its maker,
// whichever BBS FROMBBS.DAT names; otherwise it goes to the linked BBSs but
// the sender and the maker.  Without keys: package_destinations(1, sender).
std::vector<LeagueNode> forward_destinations(const Site& site, int sender, int maker);
// Forwards `package`, held in the inbound job's entry `entry`, to the
// destinations of a package from `origin`: FROMBBS.DAT is updated, the plan
// made once, and the copies not sent yet are sent.  False while some
// destination is still owed a copy.
[[nodiscard]] bool forward_from_entry(LeagueJob& job, const std::string& entry, const std::string& package,
                                      int origin);
struct ForwardedEntry {
  std::string entry;
  std::string package;
  int origin = 0;   // the sender, which handed it over
  int maker = -1;   // the BBS that made it (-1: not known)
};
// The same for several entries at once, their copies and netmails sent in
// the same steps (league/package_send.h): whether each is sent whole.
std::vector<bool> forward_from_entries(LeagueJob& job, const std::vector<ForwardedEntry>& entries);
// Copies `package` to `copy` is done by the caller; this announces `copy`
// to `node` with a file-attach netmail and returns the NetmailResult.
int send_copy(LeagueJob& job, const LeagueNode& node, const std::string& package, const std::string& copy);
int copy_file(const LeagueJob& job, const std::string& from, const std::string& to);
// The path of a package copy for league number `number` at this moment.
std::string package_copy_path(const Site& site, int number);
// ... named for the moment `second`.`hundredths` of a minute instead.
std::string package_copy_path(const Site& site, int number, int second, int hundredths);

// The unpacked IN files of one package made by BBS `maker` (-1: not known,
// then no player is taken).
void merge_inbound(LeagueJob& job, int maker);
void receive_route_record(LeagueJob& job);
// The same for the stamp at `path`, which is removed once read.
void receive_route_record_from(LeagueJob& job, const std::string& path);
// Writes `record` into its slot of ROUTEINF.DAT.
void store_route_record(const LeagueJob& job, const RouteRecord& record);

// The reset of the tournament whatever its day (it ends as a tournament of
// length -5 would; the configured length stays).  A league-wide reset (ordered by the League
// Coordinator, or the coordinator's own) records `ordered_at`, the moment
// it was ordered, as the league's last reset; a member's reset of its local
// game alone does not.
// `next` is the tournament the BBS is in after it (league/tournament_mark.h);
// 0 keeps the one it knows.
enum class ResetScope { Local, League };
void forced_reset(LeagueJob& job, ResetScope scope, int64_t ordered_at, int32_t next);
// Finishes a reset that a run which died left half done (league/reset_record.h).
void finish_interrupted_reset(LeagueJob& job);
// Whether QEL_ZR_T.DAT shows a reset half done.
bool reset_half_done();
// Takes the packages of a newer tournament that waited in IN/TAKEN for this
// BBS to reach it (league/tournament_mark.h), and drops those of one it has
// passed; under the league lock.
void take_held_packages(LeagueJob& job);
