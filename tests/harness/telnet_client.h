// The caller's side of telnet: takes the door's bytes apart into data and
// commands, answers option requests the way an ordinary telnet client does,
// and escapes the caller's own 255 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harness {

constexpr unsigned char TN_IAC = 255, TN_DONT = 254, TN_DO = 253, TN_WONT = 252, TN_WILL = 251,
                        TN_SB = 250, TN_SE = 240;
constexpr unsigned char TN_BINARY = 0, TN_ECHO = 1, TN_SGA = 3, TN_TTYPE = 24, TN_NAWS = 31;

class TelnetClient {
 public:
  // Takes bytes from the door (split anywhere); returns the data bytes and
  // adds the answers to send back to answers().
  std::string receive(std::string_view bytes);
  std::string take_answers();
  // The caller's data as it goes on the wire: 255 doubled.
  static std::string escape(std::string_view data);

  // Every command received, as text ("DO 3", "WILL 1", "SB 24", "NOP"...).
  const std::vector<std::string>& commands() const { return commands_; }
  bool local_option(unsigned char opt) const { return us_[opt]; }    // we WILL
  bool remote_option(unsigned char opt) const { return him_[opt]; }  // the door WILL

 private:
  void command(unsigned char verb, unsigned char opt);
  void subnegotiation();
  int state_ = 0;
  unsigned char verb_ = 0;
  std::string sb_;
  std::string answers_;
  std::vector<std::string> commands_;
  bool us_[256] = {};
  bool him_[256] = {};
};

}  // namespace harness
