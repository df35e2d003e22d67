/*
 * Escapes names and messages for one-line reports, byte by byte, with is_control() deciding what
 * needs an escape.
 */
#include "render/failure.hpp"

#include <cstdio>

namespace vespera {
namespace {

// The cast keeps UTF-8 bytes such as 0xC3 out of the control range where char is signed.
bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

void append_escaped(std::string& out, char c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  char hex[8];
  // The byte 0x1B becomes \x1B.
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  out += hex;
}

}  // namespace

std::string quote_if_needed(const std::string& name) {
  // An empty name is quoted too, so that it shows as ''.
  bool plain = !name.empty();
  for (const char c : name) plain = plain && !is_control(c);
  return plain ? name : in_quotes(name);
}

std::string in_quotes(const std::string& value) {
  std::string out = "'";
  for (const char c : value) {
    if (is_control(c)) {
      append_escaped(out, c);
    } else if (c == '\'' || c == '\\') {
      // Escaping the backslash keeps a typed \n, shown as \\n, distinct from a real newline.
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string one_line(const std::string& message) {
  std::string out;
  out.reserve(message.size());
  for (const char c : message) {
    if (is_control(c)) {
      append_escaped(out, c);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vespera
