#pragma once
// The words of a key script, as vespera-render's --key and the web page's key= give them:
// key names, times and polls, read with the refusals both command lines word alike
// (without the program's name). What the virtual host does with them is its own
// (platform/virtual/key_script.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/keys.hpp"
#include "base/pace.hpp"

namespace vespera {

// A key as a script names it: the physical key with its shift state, or a byte put into
// the keyboard queue as it is (#N).
struct NamedKey {
  PhysicalKey key{};
  Modifiers mods{};
  std::optional<KeyCode> code{};  // queue this entry instead of what the key gives
};

struct KeyPress {
  std::optional<double> seconds;
  std::uint64_t poll = 0;
  NamedKey key{};
};

// The key a name stands for: esc, space, enter, tab, backspace, f1-f12, up, down,
// left, right, shift, ctrl, alt, a printable ASCII character, or #N for the byte N.
std::optional<NamedKey> parse_key(const std::string& name);

// The highest poll a script names: twelve digits.
inline constexpr std::uint64_t last_poll = 999'999'999'999;

// "poll:N" read into poll; returns why it is none ("poll numbers count from 1", "'x' is
// not a poll number from 1 to 999999999999"). For words that start with "poll:".
std::string read_poll(const std::string& what, std::uint64_t& poll);

// A press of the named key at a time in seconds (0 to longest_run_seconds) or at poll:N. Returns why
// it is none, or an empty string with press filled in.
std::string parse_key_press(const std::string& when, const std::string& name, KeyPress& press);

// "WHAT=VALUE" split at its first '='; empty when either side is.
std::pair<std::string, std::string> split_assignment(const std::string& text);

// A key press of a script as the renderer's --key and the page's key= give it.
struct PlannedKey {
  std::string option;  // as it was given, for messages: "--key 3=esc", "key=3=esc"
  KeyPress press;
};

// WHEN=KEY given with an option (its name, and the character between it and the value:
// "--key" and ' ', or "key" and '='): the press, or why it is none as one message line
// that names the option.
std::string read_key_option(const std::string& option, char joiner, const std::string& value, PlannedKey& key);

}  // namespace vespera
