#pragma once
// Key presses of a script, by name and time or poll, as vespera-render's --key and the
// web page's deterministic mode give them.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/virtual/virtual_host.hpp"

namespace vespera {

struct KeyPress {
  std::optional<double> seconds;
  std::uint64_t poll = 0;
  ScriptedKey key{};
};

// The key a name stands for: esc, space, enter, tab, backspace, f1-f12, up, down,
// left, right, shift, ctrl, alt, a printable ASCII character, or #N for the byte N.
std::optional<ScriptedKey> parse_key(const std::string& name);

// "poll:N" as N (0 when N is not a number), nothing for other words.
std::optional<std::uint64_t> poll_number(const std::string& what);

// A press of the named key at a time in seconds (0 to 3600) or at poll:N. Returns why
// it is none, or an empty string with press filled in.
std::string parse_key_press(const std::string& when, const std::string& name, KeyPress& press);

}  // namespace vespera
