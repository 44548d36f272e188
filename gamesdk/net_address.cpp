// FidoNet address texts to numbers.  The conversion copies the behaviour of
// successive sscanf attempts ("%u:%u/%u.%u", then "%u:%u/%u", then "%u/%u"),
// but with a scanner of its own so that an overlong number can never
// overflow: a number above 65535 is clamped to 65535, and a number written
// with a minus sign counts as 0 (an address has no negative fields).
#include "gamesdk/net_address.h"

#include <cctype>

namespace {

constexpr unsigned kFieldMax = 65535;

// One "%u": white space, an optional sign, at least one decimal digit.
bool scan_number(const char*& p, uint16_t* out) {
  const char* s = p;
  while (std::isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  unsigned long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*s))) {
    if (value <= kFieldMax) value = value * 10 + static_cast<unsigned>(*s - '0');
    ++s;
  }
  if (value > kFieldMax) value = kFieldMax;
  *out = negative ? 0 : static_cast<uint16_t>(value);
  p = s;
  return true;
}

// A literal separator of the format must be the very next character.
bool scan_literal(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// Converts numbers into `fields` separated by `separators` until the first
// mismatch; returns how many numbers were converted.
int scan_pattern(const char* text, uint16_t* const* fields, const char* separators, int count) {
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !scan_literal(p, separators[i - 1])) return i;
    if (!scan_number(p, fields[i])) return i;
  }
  return count;
}

}  // namespace

int net_address_parse(NetAddress* address, const char* text) {
  *address = NetAddress{};
  if (!text) return 0;
  uint16_t* full[] = {&address->zone, &address->net, &address->node, &address->point};
  int converted = scan_pattern(text, full, ":/.", 4);
  if (converted == 4) return converted;
  address->point = 0;
  converted = scan_pattern(text, full, ":/", 3);
  if (converted == 3) return converted;
  address->zone = 0;
  uint16_t* short_form[] = {&address->net, &address->node};
  return scan_pattern(text, short_form, "/", 2);
}

bool net_address_same(const char* a, const char* b) {
  NetAddress first, second;
  // Only texts that hold a whole address (at least net/node) can name the
  // same BBS; two malformed texts both reading as 0:0/0.0 are not a match.
  if (net_address_parse(&first, a) < 2) return false;
  if (net_address_parse(&second, b) < 2) return false;
  return first == second;
}
