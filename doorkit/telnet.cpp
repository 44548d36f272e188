/*
 * Feed pushes raw bytes through a small state machine, passing plain bytes to data_byte and
 * finished verb and option pairs to option_request, which appends the answers. The parse state,
 * the pending verb, the CR flag and the two option tables are all members, so a command cut off at
 * the end of one call resumes in the next.
 */
#include "doorkit/telnet.h"

namespace kit {

using namespace telnet;

namespace {

// ECHO is listed here but not in we_accept: a peer's DO ECHO is granted, while its WILL ECHO gets
// DONT.
bool we_offer(unsigned char option) {
  return option == OPT_ECHO || option == OPT_SGA || option == OPT_BINARY;
}
bool we_accept(unsigned char option) { return option == OPT_SGA || option == OPT_BINARY; }

void put_command(std::string& out, unsigned char verb, unsigned char option) {
  out += static_cast<char>(IAC);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

void TelnetFilter::data_byte(unsigned char byte, std::string& data) {
  // The CR itself has already been passed on, so its partner is swallowed. Clearing the flag means
  // that CR LF LF gives CR and then one LF.
  if (after_cr_ && (byte == '\n' || byte == 0)) {
    after_cr_ = false;
    return;
  }
  after_cr_ = (byte == '\r');
  data += static_cast<char>(byte);
}

void TelnetFilter::option_request(unsigned char verb, unsigned char option, std::string& reply) {
  switch (verb) {
    case DO:
      // A refusal changes no table, so a repeated DO for an unknown option is refused each time,
      // while a second DO for a granted one finds us_ set and stays silent.
      if (!we_offer(option)) put_command(reply, WONT, option);
      else if (!us_[option]) { us_[option] = true; put_command(reply, WILL, option); }
      break;
    case DONT:
      if (us_[option]) { us_[option] = false; put_command(reply, WONT, option); }
      break;
    case WILL:
      if (!we_accept(option)) put_command(reply, DONT, option);
      else if (!him_[option]) { him_[option] = true; put_command(reply, DO, option); }
      break;
    case WONT:
      if (him_[option]) { him_[option] = false; put_command(reply, DONT, option); }
      break;
    default:
      break;
  }
}

void TelnetFilter::feed(const unsigned char* bytes, size_t length, std::string& data,
                        std::string& reply) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char b = bytes[i];
    // Here 255 is ordinary data: state_ never leaves Data and reply is left untouched.
    if (!commands_) {
      data_byte(b, data);
      continue;
    }
    switch (state_) {
      case State::Data:
        if (b == IAC) state_ = State::Command;
        else data_byte(b, data);
        break;
      case State::Command:
        if (b == IAC) { data_byte(IAC, data); state_ = State::Data; }
        else if (b >= WILL) { verb_ = b; state_ = State::Option; }
        else if (b == SB) state_ = State::SubOption;
        else state_ = State::Data;  // NOP, GA, AYT, BRK ...: two bytes, dropped
        break;
      case State::Option:
        option_request(verb_, b, reply);
        state_ = State::Data;
        break;
      // This byte has a state of its own so that an option numbered 255 is not mistaken for the
      // IAC that begins a closing IAC SE.
      case State::SubOption:
        state_ = State::Sub;  // the option byte; nothing is asked for, so all is dropped
        break;
      case State::Sub:
        if (b == IAC) state_ = State::SubCommand;
        break;
      case State::SubCommand:
        // IAC IAC inside is a literal 255; anything but SE keeps the
        // subnegotiation going.
        state_ = (b == SE) ? State::Data : State::Sub;
        break;
    }
  }
}

std::string TelnetFilter::greeting() {
  std::string out;
  put_command(out, WILL, OPT_ECHO);
  put_command(out, WILL, OPT_SGA);
  // Set before any answer arrives, so that a peer's DONT finds the option on and is answered with
  // WONT.
  us_[OPT_ECHO] = true;
  us_[OPT_SGA] = true;
  return out;
}

std::string telnet_escape(const char* bytes, size_t length) {
  std::string out;
  // The spare eight bytes hold eight doubled 255s; with more of them the string simply grows.
  out.reserve(length + 8);
  for (size_t i = 0; i < length; ++i) {
    out += bytes[i];
    if (static_cast<unsigned char>(bytes[i]) == IAC) out += bytes[i];
  }
  return out;
}

}  // namespace kit
