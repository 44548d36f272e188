// The seams inside the door kit.  The link layer (the caller's connection,
// drop files, the configuration file, log, child programs, start and end)
// and the terminal layer (colour codes, output, the screen model, key
// decoding, input, windows, the editor and the pop-up menu) meet only here.
#pragma once

#include <cstddef>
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
// Drops the keys that wait on the link (typed before the door's first
// screen) without waiting; an ended input is left for the next read.
void link_drop_typed_ahead();

// The one seam through which a test library puts its own link in place of
// the caller's.  While one is installed, link_send and link_receive hand it
// every byte, od_init reads the configuration but opens no link, and od_exit
// calls `exit` in place of ending the process; `exit` must not return (it
// throws).  The programs never install one.
struct LinkOverride {
  void (*send)(const char* bytes, size_t length);
  int (*receive)(int timeout_ms);
  void (*exit)(int code);
};
// nullptr takes the override away again.
void link_override_install(const LinkOverride* link);
const LinkOverride* link_override();

// ---- inside the link layer (start and end, links, timers) -----------------
// Opens the link that od_control.link names: Local (the controlling
// terminal, raw), Socket (od_control.socket_fd, telnet filtered) or Stdio.
void link_open();
// Gives the terminal back and closes the link; a socket is closed, never
// shut down, because the BBS still holds the same connection.
void link_close();
// Clears the sysop's screen when the link is the local console.
void link_clear_local_screen();
// From now on the caller's time left (seconds) and od_control.
// inactivity_seconds are enforced while link_receive waits.
void link_start_timers(int seconds_left);
void link_stop_timers();
// True once the caller is gone; output is dropped from then on.
bool link_lost();
// Hang-up and termination signals end the program through od_exit from the
// main flow; SIGPIPE is ignored (a broken pipe is seen as a hang-up).
void link_install_signals();
// True when `fd` is an open socket.
bool socket_usable(int fd);
// The rows of the local console's window, or 0 when it has none or does not
// say.
int link_console_rows();
// True while od_exit runs the game's exit routine: a lost link or a signal
// then no longer ends the program, so that the routine can finish saving.
bool exit_in_progress();
// True when -N was on the command line (the drop file's node is not used).
extern bool node_from_command_line;

// The status line of the local console: its mode (OdStatusline) and the
// text it shows now (empty when it is off).  Never sent to a remote caller.
int statusline_mode();
std::string statusline_text();
// A local door run has begun (od_init): the status line appears on the
// console's row 25, which the kit keeps for it.
void statusline_begin();
// The run ends: the console gets its whole screen back.
void statusline_end();

// One of the kit's own notices (a time warning, the idle warning), shown so
// that nothing stays drawn over the game: in a window that the next key or
// the next output takes away again, or as lines of their own on a plain
// terminal.
void notice_show(const char* text);
// The notice that ends the call (the time limit, inactivity): shown at once,
// never held, in place of a warning that still stands; the call ends on it.
void notice_show_last(const char* text);

// ---- the terminal layer --------------------------------------------------
// Forgets the screen model and the attribute last sent (a new link).
void terminal_reset();
// Sends what the terminal layer holds for the caller (output_buffer.h).
void output_flush();
// A warning of the link layer's own (the time limit, inactivity): sent at
// once, after what waits, and kept in the screen model.
void terminal_notice(const char* text);
}  // namespace kit
