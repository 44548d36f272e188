// Placeholder until this job is built.
#include "messages/messages.h"
void send_message(int16_t) {}
