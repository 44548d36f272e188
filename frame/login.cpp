// Placeholder until login is built.
#include "frame/login.h"
PlayerRecord caller_record;
void log_in_caller() {}
int handle_taken(const char*) { return 0; }
void write_online_file() {}
void before_exit() {}
