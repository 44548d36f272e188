#include "doorkit/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/door_kit.h"

namespace {

// Decodes `bytes` the way the input layer does (a byte given back is fed
// again); a sequence still open at the end counts as a lone Escape.
std::vector<int> decode(const std::string& bytes) {
  kit::KeyDecoder d;
  std::vector<int> keys;
  for (size_t i = 0; i < bytes.size();) {
    int key = 0;
    kit::KeyParse r = d.feed(static_cast<unsigned char>(bytes[i]), &key);
    if (r == kit::KeyParse::Key || r == kit::KeyParse::KeyAgain) keys.push_back(key);
    if (r != kit::KeyParse::KeyAgain && r != kit::KeyParse::DropAgain) ++i;
  }
  if (d.after_escape()) keys.push_back(27);
  return keys;
}

struct KeyCase {
  std::string bytes;
  std::vector<int> keys;
};

TEST(Keys, SequencesBecomeKeyCodes) {
  const KeyCase cases[] = {
      {"a", {'a'}},
      {"\x7f\b", {127, 8}},
      {"\r", {13}},
      {std::string("a\0b", 3), {'a', 'b'}},  // NUL is no key
      {"\xe9", {0xE9}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {OD_KEY_UP, OD_KEY_DOWN, OD_KEY_RIGHT, OD_KEY_LEFT}},
      {"\x1bOA\x1bOD", {OD_KEY_UP, OD_KEY_LEFT}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {OD_KEY_HOME, OD_KEY_END, OD_KEY_HOME, OD_KEY_END}},
      {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
       {OD_KEY_HOME, OD_KEY_INSERT, OD_KEY_DELETE, OD_KEY_END, OD_KEY_PGUP, OD_KEY_PGDN}},
      {"\x1b[7~\x1b[8~", {OD_KEY_HOME, OD_KEY_END}},
      {"\x1b[11~\x1bOP\x1b[[A\x1b[21~", {OD_KEY_F1, OD_KEY_F1, OD_KEY_F1, OD_KEY_F10}},
      {"\x1b[1;5A", {OD_KEY_UP}},
      {"\x1b[3;2~", {OD_KEY_DELETE}},
      {"\x1b[99~x", {'x'}},            // unknown sequence dropped
      {"\x1b[Zx", {'x'}},
      {"\x1bx", {27, 'x'}},            // Escape, then the key
      {"\x1b\x1b[A", {27, OD_KEY_UP}},
      {"\x1b", {27}},                  // lone Escape
      {"\x1b[5\rq", {13, 'q'}},        // a cut-off sequence is dropped
      {"\x1b[" + std::string(40, '1') + "~k", {'k'}},  // overlong: dropped whole
      {"\x1b[" + std::string(40, '1') + "\x1b[A", {OD_KEY_UP}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(Keys, SplitSequenceNeedsMoreBytes) {
  kit::KeyDecoder d;
  int key = 0;
  EXPECT_EQ(d.feed(27, &key), kit::KeyParse::Incomplete);
  EXPECT_EQ(d.feed('[', &key), kit::KeyParse::Incomplete);
  EXPECT_EQ(d.feed('3', &key), kit::KeyParse::Incomplete);
  EXPECT_EQ(d.feed('~', &key), kit::KeyParse::Key);
  EXPECT_EQ(key, OD_KEY_DELETE);
}

}  // namespace
