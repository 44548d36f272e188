// The caller's login and joining, the node's ONLINE file and the exit routine.
#pragma once

#include "records/player_record.h"

// The caller's record, held from login to the end of the run.
extern PlayerRecord caller_record;

void log_in_caller();
int handle_taken(const char* handle);
void write_online_file();
void before_exit();
