// The seams inside the door kit.  The link layer (the caller's connection,
// drop files, the configuration file, log, child programs, start and end)
// and the terminal layer (colour codes, output, the screen model, key
// decoding, input, windows, the editor and the pop-up menu) meet only here.
#pragma once

#include <string>

namespace kit {

// ---- the link layer ----------------------------------------------------
// Raw CP437 bytes to the caller (and to the local console where there is one).
void link_send(const char* bytes, size_t length);
inline void link_send(const std::string& bytes) { link_send(bytes.data(), bytes.size()); }

// The caller's next input byte, telnet commands already removed and CR NUL /
// CR LF folded into one CR.  timeout_ms 0 polls, < 0 waits for ever (with
// the time limit and the inactivity timeout enforced).  Returns -1 when
// nothing came in time.  A lost connection ends the program through od_exit.
int link_receive(int timeout_ms);

// The memory link of the unit tests.
void memory_link_begin();
void memory_link_feed(const std::string& bytes);
std::string memory_link_take();
bool memory_link_active();
void memory_link_end();

// ---- the terminal layer --------------------------------------------------
// Forgets the screen model and the attribute last sent (a new link).
void terminal_reset();
}  // namespace kit
