// The key decoder (rules in the header).
#include "doorkit/keys.h"

#include "doorkit/door_kit.h"

namespace kit {

namespace {

// The range includes '[' (0x5B), so feed must test for the second bracket of ESC [ [ before it
// asks this.
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

int arrow_or_home(unsigned char b) {
  switch (b) {
    case 'A': return OD_KEY_UP;
    case 'B': return OD_KEY_DOWN;
    case 'C': return OD_KEY_RIGHT;
    case 'D': return OD_KEY_LEFT;
    case 'H': return OD_KEY_HOME;
    case 'F': return OD_KEY_END;
    default: return 0;
  }
}

// Home and End each have two numbers; 0 means no key, and csi_final then drops the sequence.
int tilde_key(int number) {
  switch (number) {
    case 1: case 7: return OD_KEY_HOME;
    case 2: return OD_KEY_INSERT;
    case 3: return OD_KEY_DELETE;
    case 4: case 8: return OD_KEY_END;
    case 5: return OD_KEY_PGUP;
    case 6: return OD_KEY_PGDN;
    case 11: return OD_KEY_F1;
    case 21: return OD_KEY_F10;
    default: return 0;
  }
}

}  // namespace

// Writes *key only when it returns Key or KeyAgain. Both "again" results leave the state at
// Ground, where no byte is given back, so feeding the same byte again always moves on.
KeyParse KeyDecoder::feed(unsigned char b, int* key) {
  switch (state_) {
    case State::Ground:
      if (b == 0) return KeyParse::Drop;  // 0 means "no key" to od_get_key's callers
      if (b == 27) {
        state_ = State::Escape;
        return KeyParse::Incomplete;
      }
      *key = b;
      return KeyParse::Key;

    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
        first_param_ = 0;
        // Counts the ESC and the '[', so the next byte is number 3.
        length_ = 2;
        return KeyParse::Incomplete;
      }
      if (b == 'O') {
        state_ = State::Ss3;
        length_ = 2;
        return KeyParse::Incomplete;
      }
      state_ = State::Ground;
      *key = 27;
      return KeyParse::KeyAgain;

    case State::Csi:
    case State::CsiBracket:
    case State::Ss3:
    case State::Ignore:
      break;
  }

  // Inside a sequence.  A control byte means the sequence was cut off: drop
  // it and decode the byte on its own.
  if (b < 0x20) {
    // Back to Ground first, so that the repeated byte starts afresh: ESC [ 5 CR loses the sequence
    // but still gives Enter.
    state_ = State::Ground;
    return KeyParse::DropAgain;
  }
  // The 17th byte switches to Ignore and is itself judged there, so a final byte in that place
  // ends the sequence.
  if (++length_ > KEY_MAX_SEQUENCE && state_ != State::Ignore) state_ = State::Ignore;

  switch (state_) {
    case State::Csi:
      // Only directly after ESC [ is a '[' a prefix; later it is an ordinary final byte.
      if (length_ == 3 && b == '[') {
        state_ = State::CsiBracket;
        return KeyParse::Incomplete;
      }
      // ESC [ 2 1 ~ builds 2, then 21. Growth stops at four digits, so a long run cannot overflow.
      if (b >= '0' && b <= '9') {
        // Only the first parameter matters; ";5" and the like are modifiers.
        if (first_param_ >= 0 && first_param_ < 1000) first_param_ = first_param_ * 10 + (b - '0');
        return KeyParse::Incomplete;
      }
      if (b == ';') {
        // The negative form marks the parameter as finished, even when it is 0 (stored as -1). In
        // ESC [ 3 ; 2 ~ the 3 becomes -4, the 2 is skipped, and csi_final turns -4 back into 3.
        if (first_param_ >= 0) first_param_ = -1 - first_param_;  // freeze it
        return KeyParse::Incomplete;
      }
      if (is_final(b)) return csi_final(b, key);
      return KeyParse::Incomplete;
    case State::CsiBracket:
      if (!is_final(b)) return KeyParse::Incomplete;
      state_ = State::Ground;
      if (b == 'A') { *key = OD_KEY_F1; return KeyParse::Key; }
      return KeyParse::Drop;
    case State::Ss3:
      if (!is_final(b)) return KeyParse::Incomplete;
      state_ = State::Ground;
      if (b == 'P') { *key = OD_KEY_F1; return KeyParse::Key; }
      if (int k = arrow_or_home(b)) { *key = k; return KeyParse::Key; }
      return KeyParse::Drop;
    case State::Ignore:
      if (is_final(b)) {
        state_ = State::Ground;
        return KeyParse::Drop;
      }
      return KeyParse::Incomplete;
    default:
      state_ = State::Ground;
      return KeyParse::Drop;
  }
}

KeyParse KeyDecoder::csi_final(unsigned char b, int* key) {
  state_ = State::Ground;
  int number = first_param_ < 0 ? -1 - first_param_ : first_param_;
  if (b == '~') {
    if (int k = tilde_key(number)) { *key = k; return KeyParse::Key; }
    return KeyParse::Drop;
  }
  // The number plays no part for letters, so ESC [ 1 ; 5 A is plain Up.
  if (int k = arrow_or_home(b)) { *key = k; return KeyParse::Key; }
  return KeyParse::Drop;
}

}  // namespace kit
