// What the league jobs share among themselves: the package steps of the
// outbound and inbound jobs, the latest netmail result, the reset signature
// and the names of the league files.
#pragma once

#include <cstdint>
#include <string>

#include "gamesdk/league_config.h"
#include "league/route_record.h"

// The reset notice's three words.  Every copy of this program uses the same
// triple, so it is no secret and proves nothing: it only marks the file as
// a reset notice.  A notice counts when its words equal it in order and the
// coordinator made the package (league/package_authority.h).
constexpr int16_t RESET_SIGNATURE[3] = {0x5a52, 0x1110, -0x2b4d};
constexpr size_t RESET_NOTICE_SIZE = 6;

// The netmail result of the latest package copy sent in this run (0 before
// any).  The end of every send shows it, also of a send that reached no
// destination itself.
extern int last_send_result;

// "QEL_ZR_P.DAT" and friends: the base name, "_" and `suffix`.
std::string league_file_name(const std::string& suffix);
// "%-.20s League %-.3s": the user name league netmail is addressed to.
std::string league_netmail_name();
// The league identifier as the package extension: at most 3 characters.
std::string league_extension();

void write_outbound_players();
void write_route_record();
// routing 0 packs OUT into a new package; routing 1 forwards `received`, the
// package the inbound job is processing, which it updates, copies and
// deletes ("" with routing 0).  `origin` is the BBS the data comes from.
void send_package(int routing, int origin, const std::string& received);
int send_copy(const LeagueNode& node);
int copy_file(const std::string& from, const std::string& to);
// The path of a package copy for league number `number` at this moment.
std::string package_copy_path(int number);

// The unpacked IN files of one package made by BBS `maker` (-1: not known,
// then no player is taken).
void merge_inbound(int maker);
void receive_route_record();
// Writes `record` into its slot of ROUTEINF.DAT.
void store_route_record(const RouteRecord& record);

// The tournament length for the end check; a forced reset sets it to -5.
void forced_reset();
