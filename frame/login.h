// The caller's login and joining, the node's ONLINE file and the exit routine.
#pragma once

#include "records/player_record.h"

// The caller's record, held from login to the end of the run.
extern PlayerRecord caller_record;
// Set once the caller's record is held in memory (login); the exit routine
// saves the record only then.
extern bool player_loaded;

// The node's ONLINE file holds the start of the caller's PlayerRecord: the
// handle whole and the first bytes of the real name, as the DOS game wrote it.
constexpr size_t ONLINE_HANDLE_BYTES = sizeof(PlayerRecord::handle);
constexpr size_t ONLINE_REAL_NAME_BYTES = 15;
constexpr size_t ONLINE_FILE_SIZE = ONLINE_HANDLE_BYTES + ONLINE_REAL_NAME_BYTES;
static_assert(PLAYER_OFF_HANDLE == 0 && PLAYER_OFF_REAL_NAME == ONLINE_HANDLE_BYTES);
static_assert(ONLINE_FILE_SIZE == 36, "the ONLINE file is 36 bytes");

void log_in_caller();
int handle_taken(const char* handle);
void write_online_file();
// Lets go of the node's ONLINE file, which stays open (and locked) from the
// first claim of a call to the exit routine.
void release_online_file();
// Writes the caller's record back, but only while its slot in PLAYER.DAT
// still belongs to the caller (logged and skipped otherwise).
void save_caller_record();
// The same, forced to the disk: true once the record is there for good.
bool keep_caller_record();
void before_exit();
