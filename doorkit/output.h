// The terminal layer's output side, shared by its own files: how the caller's
// terminal is driven and the one road every byte takes (screen model first,
// then the link).
//
// Terminal kinds, from the flags at each call:
//   Ansi    ANSI or RIP on: SGR colours, ESC [ r ; c H, ESC [ 2 J, ESC [ K;
//   Avatar  AVATAR without ANSI: ^V^A attr (+ ^V^B for blink), ^V^H row col,
//           ^L clear (which sets attribute 3, so grey is sent again after it),
//           ^V^G clear to end of line, ^Y char count for long runs;
//   Plain   none of them: text only; colours, cursor moves and line clears send
//           nothing, a screen clear is CR LF and a form feed.  The sysop's
//           console writing to a file or a pipe gets plain lines instead
//           (batch_lines): "\n" line ends, no form feeds, no control bytes.
// Colours are sent only when the attribute changes; after a new link the
// attribute on the terminal is unknown, so the first colour is always sent,
// as a full SGR that starts with 0.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

enum class TerminalKind { Plain, Ansi, Avatar };
TerminalKind terminal_kind();
// Boxes, windows and pop-ups need cursor positioning.
inline bool terminal_graphics() { return terminal_kind() != TerminalKind::Plain; }

// True for the local console when its output is a file or a pipe.
bool batch_lines();
// `bytes` as lines for a file or a pipe: only printable bytes, tabs and line
// feeds.
std::string as_lines(const char* bytes, size_t length);
// Feeds `bytes` to the screen model and sends them to the caller (through
// the output buffer, output_buffer.h).
void terminal_send(const char* bytes, size_t length);
inline void terminal_send(const std::string& bytes) { terminal_send(bytes.data(), bytes.size()); }
// Text with colour codes, as od_printf takes it after formatting.
void output_text(const char* text, size_t length, char delimiter);
// The bytes that turn attribute `from` into `to` on an ANSI terminal;
// `from_known` false means the terminal's attribute is unknown.
std::string ansi_attribute_bytes(int from, bool from_known, int to);
// Raw display bytes (ANSI / AVATAR art): as they stand on graphic terminals,
// with the escape sequences removed on plain ones.
void display_bytes(const char* bytes, size_t length);
// Forgets the attribute last sent and the screen (a new link).
void output_reset();
// An attribute has been set on this link (the first one is sent in full).
bool attribute_sent();

}  // namespace kit
