// An AVATAR terminal in front of libvterm: the AVATAR/0 codes a caller's
// terminal acts on, turned into the ANSI sequences libvterm knows, so that
// the caller's screen of an AVATAR call is kept by the same independent
// emulator as that of an ANSI call.  Written from the AVATAR/0 definition,
// not from the door kit:
//   ^L        clear the screen, attribute 3 (cyan on black), cursor home;
//   ^Y c n    c repeated n times;
//   ^V^A a    attribute a (the low seven bits; blink off);
//   ^V^B      blink on;
//   ^V^C..^F  cursor up, down, left, right one cell;
//   ^V^G      clear to the end of the line;
//   ^V^H r c  cursor to row r, column c (from 1);
//   ^V^I insert mode, ^V^J / ^V^K scroll an area, ^V^L clear an area,
//   ^V^M fill an area, ^V^N delete a character, ^V^Y a repeated pattern:
//             read with their parameters and ignored (a door that sends
//             one shows up as a difference on the screen).
// Everything else passes through as it came (CP437 text and ANSI).
#pragma once

#include <string>
#include <string_view>

namespace harness {

class AvatarTerminal {
 public:
  // `cp437` from the door; returns CP437 with ANSI sequences only.
  // Commands split between two calls are kept until they are whole.
  std::string translate(std::string_view cp437);
  void reset();

 private:
  void command(unsigned char cmd, const unsigned char* p, std::string& out);
  void attribute(int attr, std::string& out);

  std::string pending_;  // an incomplete command
  int attr_ = 7;  // a terminal starts grey on black
};

}  // namespace harness
