// The byte order of every record the game writes or reads: the files were
// laid down by a 16-bit DOS program, so each number is little-endian, low
// byte first, whatever the machine.  Records are coded field by field with
// these, never by laying a struct over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The signed fields are two's complement of the same width.
inline int16_t get_le16_signed(const uint8_t* p) { return static_cast<int16_t>(get_le16(p)); }
inline int32_t get_le32_signed(const uint8_t* p) { return static_cast<int32_t>(get_le32(p)); }

// A signed value goes in as its two's complement (int16_t converts to
// uint16_t by the same bits).
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The same over bytes held in a string (a file read whole, a package being
// put together); the caller has checked that the field lies inside.
inline const uint8_t* byte_at(const std::string& bytes, size_t at) {
  return reinterpret_cast<const uint8_t*>(bytes.data()) + at;
}
inline uint16_t get_le16(const std::string& bytes, size_t at) { return get_le16(byte_at(bytes, at)); }
inline int16_t get_le16_signed(const std::string& bytes, size_t at) { return get_le16_signed(byte_at(bytes, at)); }
inline uint32_t get_le32(const std::string& bytes, size_t at) { return get_le32(byte_at(bytes, at)); }

inline void append_le16(std::string* bytes, uint16_t v) {
  uint8_t b[2];
  put_le16(b, v);
  bytes->append(reinterpret_cast<const char*>(b), sizeof b);
}

inline void append_le32(std::string* bytes, uint32_t v) {
  uint8_t b[4];
  put_le32(b, v);
  bytes->append(reinterpret_cast<const char*>(b), sizeof b);
}
