#pragma once
// Key presses of a script, by name and time or poll, as vespera-render's --key and the
// web page's deterministic mode give them, and their schedule in a run.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The presses of a run on the virtual host: those at a time handed to the host before
// the show, those at a poll pressed just before it; and afterwards, those not pressed.
class KeySchedule {
 public:
  explicit KeySchedule(const std::vector<PlannedKey>& keys) : keys_(keys), pressed_(keys.size(), false) {}

  void press_timed(VirtualHost& host) const;
  void before_poll(VirtualHost& host, std::uint64_t poll);
  // One line for each key the run ended before: "--key 200=a was not pressed: the run
  // ended at 105.3 s".
  std::vector<std::string> not_pressed(ClockUnits now, std::uint64_t polls) const;

 private:
  const std::vector<PlannedKey>& keys_;
  std::vector<bool> pressed_;
};

}  // namespace vespera
