/*
 * Divides text into whole UTF-8 characters to show as they are and single bytes to escape. One
 * walk makes that decision, and the three public functions differ only in the callbacks they hand
 * it, so names, values and messages follow the same rule. No state is kept between calls.
 */
#include "base/quoting.hpp"

#include <cstddef>
#include <cstdio>

namespace vespera {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length of the UTF-8 sequence at text[i], or 0 when the byte there starts none
// (a stray continuation byte, an overlong or surrogate form, a sequence cut short).
std::size_t utf8_length(const std::string& text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second byte rejects overlong forms (E0 80 80, F0 80 80 80), surrogates (ED A0
    // 80) and values above U+10FFFF (F4 90 80 80).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below, which would otherwise run past the end of the text.
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return length;
}

void append_escaped(std::string& out, unsigned char c) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(c));
  out += hex;
}

// Calls plain(i, length) for each printable character and escaped(byte) for the rest.
template <class Plain, class Escaped>
void walk(const std::string& text, Plain&& plain, Escaped&& escaped) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8_length(text, i);
    if (length == 0 || is_control(c)) {
      // Only one byte is consumed, so decoding resumes at the very next one: C3 41 gives \xC3 and
      // then a plain A.
      escaped(c);
      ++i;
    } else {
      plain(i, length);
      i += length;
    }
  }
}

}  // namespace

std::string quote_if_needed(const std::string& name) {
  // An empty name counts as not plain, so it shows as '' instead of vanishing from the message.
  bool plain = !name.empty();
  walk(
      name, [](std::size_t, std::size_t) {}, [&](unsigned char) { plain = false; });
  return plain ? name : in_quotes(name);
}

std::string in_quotes(const std::string& value) {
  std::string out = "'";
  walk(
      value,
      [&](std::size_t i, std::size_t length) {
        // A typed backslash is doubled, which keeps it apart from the escapes made for control
        // bytes: a typed \n shows as \\n, a real line break as \n.
        if (value[i] == '\'' || value[i] == '\\') out += '\\';
        out.append(value, i, length);
      },
      [&](unsigned char c) { append_escaped(out, c); });
  return out + "'";
}

// Unlike in_quotes, this leaves quotes and backslashes alone, so text already escaped is not
// escaped twice.
std::string one_line(const std::string& message) {
  std::string out;
  out.reserve(message.size());
  walk(
      message, [&](std::size_t i, std::size_t length) { out.append(message, i, length); },
      [&](unsigned char c) { append_escaped(out, c); });
  return out;
}

}  // namespace vespera
