// Placeholder until this job is built.
#include "messages/messages.h"
void read_messages() {}
