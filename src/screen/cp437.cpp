/*
 * Converts code page 437 bytes to UTF-8 by looking up each code point and encoding it.
 */
#include "screen/cp437.hpp"

#include <string>

namespace vespera {

// Writes one to three bytes without a terminator and returns the position after them; covers code
// points up to U+FFFF.
char* append_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  char buffer[4];
  for (const char b : bytes) {
    // Without the cast, bytes from 0x80 up could become negative indexes.
    const char* end = append_utf8(cp437_unicode[static_cast<unsigned char>(b)], buffer);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
  }
  return out;
}

}  // namespace vespera
