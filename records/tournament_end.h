// The reset of a finished tournament's files, and the deletion of a player.
#pragma once

#include <cstdint>

struct Site;
class Report;

// Removes the players, their mailboxes (deleted players' too) and the
// outbound message files of `site`'s BBSs, and starts the day again at 0.
// What it does goes to `report`.
void reset_tournament_files(const Site& site, const Report& report);
// What mark_player_deleted did.  Unreadable: the record could not be read,
// and nothing was written.
enum class PlayerDeletion { Deleted, Unreadable, NotWritten };
// The record of `account` keeps its place in PLAYER.DAT, every byte of it,
// with the handle "Deleted".
PlayerDeletion mark_player_deleted(int16_t account);
