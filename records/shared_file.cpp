// Placeholder until shared file access is built.
#include "records/shared_file.h"
int open_shared_handle(const std::string&, int) { return -1; }
std::FILE* open_shared_stream(const std::string&, int, int) { return nullptr; }
std::FILE* open_stream_retry(const std::string&, char*, plat::Share) { return nullptr; }
void pause_ms(int) {}
