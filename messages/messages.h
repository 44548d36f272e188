// Player messages: composing, sending, reading and replying.
#pragma once

#include <cstdint>

void send_message(int16_t reply);
// Shows the caller's new messages (at login and before every main-menu redraw).
void read_messages();
