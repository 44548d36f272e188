// The caller's login and joining, the node's ONLINE file and the exit routine.
#pragma once

#include "records/player_record.h"

// The caller's record, held from login to the end of the run.
extern PlayerRecord caller_record;

void log_in_caller();
int handle_taken(const char* handle);
void write_online_file();
// Writes the caller's record back, but only while its slot in PLAYER.DAT
// still belongs to the caller (logged and skipped otherwise).
void save_caller_record();
void before_exit();
