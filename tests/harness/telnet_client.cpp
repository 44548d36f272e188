/*
 * Splits the door's byte stream with a state machine: plain data is returned to the caller, while
 * commands are logged and may queue replies. The state, the pending verb and the partial
 * subnegotiation live in members, so a sequence cut between two receive calls resumes where it
 * stopped. Replies gather in answers_ until take_answers hands them over for sending. Two tables
 * remember which options are on at each end and decide whether a request needs an answer.
 */
#include "tests/harness/telnet_client.h"

namespace harness {
namespace {

// DATA must stay first: state_ is an int that starts at 0.
enum State { DATA, IAC_SEEN, VERB_SEEN, SB_DATA, SB_IAC };

bool we_offer(unsigned char opt) {
  return opt == TN_BINARY || opt == TN_SGA || opt == TN_NAWS || opt == TN_TTYPE;
}
bool we_accept(unsigned char opt) { return opt == TN_BINARY || opt == TN_SGA || opt == TN_ECHO; }

std::string reply(unsigned char verb, unsigned char opt) {
  return std::string{static_cast<char>(TN_IAC), static_cast<char>(verb), static_cast<char>(opt)};
}

const char* verb_name(unsigned char v) {
  switch (v) {
    case TN_DO: return "DO";
    case TN_DONT: return "DONT";
    case TN_WILL: return "WILL";
    case TN_WONT: return "WONT";
    default: return "?";
  }
}

}  // namespace

std::string TelnetClient::receive(std::string_view bytes) {
  std::string data;
  for (unsigned char b : bytes) {
    switch (state_) {
      case DATA:
        if (b == TN_IAC) state_ = IAC_SEEN;
        else data += static_cast<char>(b);
        break;
      case IAC_SEEN:
        if (b == TN_IAC) {
          data += static_cast<char>(b);
          state_ = DATA;
        } else if (b >= TN_WILL) {
          verb_ = b;
          state_ = VERB_SEEN;
        } else if (b == TN_SB) {
          sb_.clear();
          state_ = SB_DATA;
        } else {
          commands_.push_back(b == 241 ? "NOP" : "CMD " + std::to_string(b));
          state_ = DATA;
        }
        break;
      case VERB_SEEN:
        command(verb_, b);
        state_ = DATA;
        break;
      case SB_DATA:
        if (b == TN_IAC) state_ = SB_IAC;
        else sb_ += static_cast<char>(b);
        break;
      case SB_IAC:
        if (b == TN_SE) {
          subnegotiation();
          state_ = DATA;
        } else {
          sb_ += static_cast<char>(b);  // IAC IAC inside: a literal 255
          state_ = SB_DATA;
        }
        break;
    }
  }
  return data;
}

// Answers only what changes an option's state, so that two sides that agree
// never loop (RFC 1143).
void TelnetClient::command(unsigned char verb, unsigned char opt) {
  commands_.push_back(std::string(verb_name(verb)) + " " + std::to_string(opt));
  switch (verb) {
    case TN_DO:
      // An option already on gets no reply. A refusal is not recorded, so a repeated DO for an
      // unsupported option is answered WONT again.
      if (us_[opt]) break;
      if (we_offer(opt)) {
        us_[opt] = true;
        answers_ += reply(TN_WILL, opt);
        if (opt == TN_NAWS) {
          // 80 columns, 25 rows
          answers_ += std::string{static_cast<char>(TN_IAC), static_cast<char>(TN_SB), static_cast<char>(TN_NAWS),
                                  0, 80, 0, 25, static_cast<char>(TN_IAC), static_cast<char>(TN_SE)};
        }
      } else {
        answers_ += reply(TN_WONT, opt);
      }
      break;
    case TN_DONT:
      if (us_[opt]) {
        us_[opt] = false;
        answers_ += reply(TN_WONT, opt);
      }
      break;
    case TN_WILL:
      if (him_[opt]) break;
      if (we_accept(opt)) {
        him_[opt] = true;
        answers_ += reply(TN_DO, opt);
      } else {
        answers_ += reply(TN_DONT, opt);
      }
      break;
    case TN_WONT:
      if (him_[opt]) {
        him_[opt] = false;
        answers_ += reply(TN_DONT, opt);
      }
      break;
  }
}

void TelnetClient::subnegotiation() {
  // An empty subnegotiation is logged as option 0, like one for TN_BINARY, but draws no answer.
  unsigned char opt = sb_.empty() ? 0 : static_cast<unsigned char>(sb_[0]);
  commands_.push_back("SB " + std::to_string(opt));
  // TTYPE SEND: the terminal type
  if (opt == TN_TTYPE && sb_.size() >= 2 && sb_[1] == 1 && us_[TN_TTYPE]) {
    // The braced list keeps the trailing 0 byte, which marks the type as being sent; appending a C
    // string would stop there.
    answers_ += std::string{static_cast<char>(TN_IAC), static_cast<char>(TN_SB), static_cast<char>(TN_TTYPE), 0};
    answers_ += "ANSI";
    answers_ += std::string{static_cast<char>(TN_IAC), static_cast<char>(TN_SE)};
  }
}

std::string TelnetClient::take_answers() {
  std::string r;
  // The swap leaves answers_ empty, so no reply is handed out twice.
  r.swap(answers_);
  return r;
}

std::string TelnetClient::escape(std::string_view data) {
  std::string out;
  // Reading as unsigned char makes byte 255 compare equal to TN_IAC; the two bytes 'a', 255 go out
  // as three.
  for (unsigned char b : data) {
    out += static_cast<char>(b);
    if (b == TN_IAC) out += static_cast<char>(b);
  }
  return out;
}

}  // namespace harness
