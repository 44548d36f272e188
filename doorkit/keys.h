// The key decoder: turns the caller's input bytes into keys.  Plain bytes are
// keys 1..255 as they stand; a NUL byte is dropped, since 0 means "no key".
// Backspace 8 and DEL 127 stay what they are (the input routines take both as
// Backspace).  ANSI / VT sequences become OD_KEY_* codes:
//   ESC [ A B C D  and ESC O A B C D     arrows (modifier parameters ignored)
//   ESC [ H / F, ESC O H / F             Home, End
//   ESC [ 1~ 7~ Home, 4~ 8~ End, 2~ Insert, 3~ Delete, 5~ PgUp, 6~ PgDn
//   ESC [ 11~, ESC O P, ESC [ [ A        F1
//   ESC [ 21~                            F10
// Any other complete sequence is dropped.  A sequence is at most
// KEY_MAX_SEQUENCE bytes; a longer one is dropped up to its final byte.  ESC
// followed by a byte that cannot start a sequence gives Escape, and that byte
// is decoded again.  A lone Escape (nothing after it within the input layer's
// short wait) is left to the caller of the decoder.
#pragma once

namespace kit {

constexpr int KEY_MAX_SEQUENCE = 16;

enum class KeyParse {
  Incomplete,  // more bytes are needed
  Drop,        // the bytes so far were a sequence without meaning here
  Key,         // *key holds a key
  KeyAgain,    // *key holds a key, and the byte just given must be given again
  DropAgain,   // the sequence was cut off; the byte just given must be given again
};

class KeyDecoder {
 public:
  KeyParse feed(unsigned char byte, int* key);
  void reset() { state_ = State::Ground; }
  // After an ESC with nothing yet behind it.
  bool after_escape() const { return state_ == State::Escape; }
  bool in_sequence() const { return state_ != State::Ground; }

 private:
  enum class State { Ground, Escape, Csi, CsiBracket, Ss3, Ignore };
  KeyParse csi_final(unsigned char byte, int* key);

  State state_ = State::Ground;
  int first_param_ = 0;
  int length_ = 0;
};

}  // namespace kit
