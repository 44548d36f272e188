// What the POSIX link (link.cpp) and the Windows link (link_win32.cpp) have
// in common, kept once in link_common.cpp: the state of a call, sending,
// the receiving loop with its timers, telnet answers, the end of the
// caller's input, and what a signal or console event does.  Each platform
// supplies only the wait for input and the raw reads and writes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "doorkit/call_state.h"
#include "doorkit/cp437.h"
#include "doorkit/door_kit.h"
#include "doorkit/telnet.h"

namespace kit {

// What every link keeps, whatever carries it; each platform's state extends it.
struct LinkCall : CallState {
  bool open = false;
  OdLink kind = OdLink::Local;
  bool socket = false;       // a telnet socket: commands filtered, 255 doubled
  bool lost = false;
  bool input_ended = false;  // a local console whose input is not a terminal ran dry
  // A signal came while the exit routine ran: the routine gets no more keys.
  bool signal_while_exiting = false;
  TelnetFilter filter{false};
  Utf8Decoder decoder;
};

// ---- supplied by each platform's link ---------------------------------------
// The state of the call.
LinkCall& link_call();
// Takes up the descriptors or handles of od_control's link (a socket, or
// the console and standard I/O in raw mode); the call is already reset.
void link_attach();
// Gives the terminal back and closes a socket (closed, never shut down: the
// BBS still holds the same connection).
void link_detach();
// Writes what the link takes at once, never waiting for a caller who does
// not read (to the standard output while no link is open): the number of
// bytes taken from the start of `bytes`, 0 for none just now, -1 when the
// link is gone.  A platform that hands a piece to a writer of its own
// counts it as taken only once it is written, when it is called again with
// the same bytes.
long link_write_some(const char* bytes, size_t size);

enum class LinkWait {
  Ready,    // input (or its end) can be read; or output can go
  Nothing,  // none yet: the time given ran out, or a signal woke the wait
  Ended,    // the input (or the output's reader) is gone
  Closed,   // the link's descriptor was closed under the kit
};
// Waits at most `wait_ms` (< 0: with no limit of its own) for input.  A
// platform may come back early with Nothing, so that the timers and the
// signals are looked at often enough.
LinkWait link_wait(int64_t wait_ms);
// Waits at most `wait_ms` (0 or more) for the link to take output, with the
// same early returns.
LinkWait link_wait_output(int64_t wait_ms);
// Reads what is there after Ready: bytes read, 0 for none after all, -1 for
// the end of the input.
long link_read(unsigned char* buffer, size_t size);

// The local console's input is a keyboard (not a file or a pipe), and its
// output a screen.
bool link_input_is_terminal();
bool link_output_is_terminal();
// What the caller's bytes are in each direction: UTF-8 or CP437 as they are.
bool link_sends_utf8();
bool link_receives_utf8();
// The signal or console event that came since the last look: its log line,
// with `hang_up` set when it means the caller is gone; nullptr when none came.
const char* link_take_signal(bool* hang_up);

// ---- shared by both (link_common.cpp) ----------------------------------------
// The caller is gone: logged, and the program ends through od_exit.
[[noreturn]] void link_hang_up(const char* why);
// Writes every byte; false when they could not all go.  While the link
// takes nothing, a hang-up or termination signal, the time limit,
// inactivity, and od_control.output_timeout_seconds without a byte taken
// end the call (od_exit) with the link counted as lost; while the exit
// routine runs they only give the output up.
bool link_write(const std::string& bytes);

// What a write goes through: the link's raw write and its wait for room
// (link_write_some and link_wait_output; a test's own in their place).
struct OutputPort {
  long (*write_some)(const char* bytes, size_t size);
  LinkWait (*wait_output)(int64_t wait_ms);
};
// link_write for `call` through `port`.  The output timeout counts from the
// last byte the port took, so a caller who reads slowly but steadily is
// never let go.
bool write_through(LinkCall& call, const std::string& bytes, const OutputPort& port);

}  // namespace kit
