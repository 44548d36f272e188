/*
 * Zeroes the whole message buffer and sets the addressee back to a default-built entry.
 */
#include "messages/state.h"

#include <cstring>

#include "messages/messages.h"

void messages_state_reset() {
  std::memset(message_text, 0, sizeof message_text);
  recipient = PlayerEntry{};
}
