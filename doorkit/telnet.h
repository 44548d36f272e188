// The caller's bytes as they come off an inherited telnet socket: a byte-wise
// state machine removes the telnet commands (which may be split across any
// number of reads), answers the option requests the peer makes, and folds the
// end-of-line forms CR LF and CR NUL into one CR, the Enter key.
//
// Options: the door echoes the caller's keys itself, so it offers ECHO and
// SUPPRESS-GO-AHEAD and accepts BINARY; it asks the peer for nothing but
// accepts the peer's SUPPRESS-GO-AHEAD and BINARY.  Every other request is
// refused.  A request for a state already in effect is not answered, so two
// well-behaved ends never loop.
#pragma once

#include <cstddef>
#include <string>

namespace kit {

namespace telnet {
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                        SE = 240;
constexpr unsigned char OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3;
}  // namespace telnet

class TelnetFilter {
 public:
  // With `commands` false only the end-of-line folding is done (a link on
  // which the BBS has already removed the telnet layer).
  explicit TelnetFilter(bool commands = true) : commands_(commands) {}

  // Takes raw link bytes; appends the caller's data bytes to `data` and the
  // answers owed to the peer to `reply`.
  void feed(const unsigned char* bytes, size_t length, std::string& data, std::string& reply);
  void feed(const std::string& bytes, std::string& data, std::string& reply) {
    feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), data, reply);
  }

  // What the door says first on a fresh socket (WILL ECHO, WILL SGA); the
  // filter then counts both as offered, so the peer's DO is not answered.
  std::string greeting();

  bool local_option(unsigned char option) const { return us_[option]; }
  bool remote_option(unsigned char option) const { return him_[option]; }

 private:
  enum class State { Data, Command, Option, SubOption, Sub, SubCommand };
  void data_byte(unsigned char byte, std::string& data);
  void option_request(unsigned char verb, unsigned char option, std::string& reply);

  bool commands_;
  State state_ = State::Data;
  unsigned char verb_ = 0;
  bool after_cr_ = false;
  bool us_[256] = {};   // options in effect on the door's side
  bool him_[256] = {};  // options in effect on the peer's side
};

// Output for a telnet peer: every 255 data byte doubled.
std::string telnet_escape(const char* bytes, size_t length);

}  // namespace kit
