/*
 * Turns the text of one scripted key press into a PlannedKey: read_key_option splits it, and
 * parse_key_press reads the right side through parse_key and the left as seconds or, through
 * read_poll, as a poll number. The functions that return one string give the refusal, empty on
 * success. On a refusal the output may already be partly filled, so callers check the string
 * first.
 */
#include "base/key_words.hpp"

#include <cmath>
#include <cstdlib>
#include <map>

#include "base/quoting.hpp"

namespace vespera {

std::optional<NamedKey> parse_key(const std::string& name) {
  static const std::map<std::string, PhysicalKey> named = {
      {"esc", {scan::escape, false}},
      {"space", {scan::space, false}},
      {"enter", {scan::enter, false}},
      {"tab", {scan::tab, false}},
      {"backspace", {scan::backspace, false}},
      {"up", {scan::up, true}},
      {"down", {scan::down, true}},
      {"left", {scan::left, true}},
      {"right", {scan::right, true}},
      {"shift", {scan::left_shift, false}},
      {"ctrl", {scan::ctrl, false}},
      {"alt", {scan::alt, false}},
      {"f11", {scan::f11, false}},
      {"f12", {scan::f12, false}},
  };
  NamedKey k;
  if (const auto it = named.find(name); it != named.end()) {
    k.key = it->second;
    return k;
  }
  // f10 becomes scan::f1 + 9; f11 and f12 were found in the table above. A lone "f" is left for
  // the character branch, and two digits at most keep std::stoi in range.
  if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
      name.size() <= 3) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 10) {
      k.key = {static_cast<std::uint8_t>(scan::f1 + n - 1), false};
      return k;
    }
  }
  // "#27" queues byte 27 and "#256" is refused, while a lone "#" goes on as a character.
  if (name.size() > 1 && name[0] == '#' && name.size() <= 4 &&
      name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(name.substr(1));
    if (n <= 255) {
      k.code = KeyCode{static_cast<std::uint8_t>(n), 0};
      return k;
    }
    return std::nullopt;
  }
  if (name.size() == 1 && name[0] >= 0x20 && name[0] < 0x7F) {
    if (const auto km = key_for_character(name[0])) {
      k.key = km->first;
      k.mods = km->second;
      return k;
    }
  }
  return std::nullopt;
}

std::string read_poll(const std::string& what, std::uint64_t& poll) {
  // Skips "poll:", so the caller must have checked that prefix.
  const std::string digits = what.substr(5);
  if (!digits.empty() && digits.find_first_not_of('0') == std::string::npos) return "poll numbers count from 1";
  // Twelve digits at most fit 64 bits and end exactly at last_poll.
  if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return in_quotes(digits) + " is not a poll number from 1 to " + std::to_string(last_poll);
  }
  poll = std::stoull(digits);
  return {};
}

std::string parse_key_press(const std::string& when, const std::string& name, KeyPress& press) {
  const auto key = parse_key(name);
  if (!key) return "unknown key " + in_quotes(name);
  press.key = *key;
  if (when.rfind("poll:", 0) == 0) return read_poll(when, press.poll);
  char* end = nullptr;
  const double t = std::strtod(when.c_str(), &end);
  // strtod alone would also take "inf", "nan", hex and leading blanks, which the character set
  // refuses; "3-4" fails at *end, and "1e999" overflows to infinity.
  if (when.find_first_not_of("0123456789.eE+-") != std::string::npos || end == when.c_str() || *end != 0 ||
      !std::isfinite(t) || t < 0 || t > longest_run_seconds) {
    return in_quotes(when) + " is neither a time from 0 to " + std::to_string(longest_run_seconds) +
           " seconds nor poll:N";
  }
  press.seconds = t;
  return {};
}

std::pair<std::string, std::string> split_assignment(const std::string& text) {
  const auto eq = text.find('=');
  // Only the first '=' splits, so "3==" gives "3" and the key "=".
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return {};
  return {text.substr(0, eq), text.substr(eq + 1)};
}

std::string read_key_option(const std::string& option, char joiner, const std::string& value, PlannedKey& key) {
  key.option = option + joiner + value;
  const auto [when, name] = split_assignment(value);
  if (when.empty()) return option + " wants TIME=KEY or poll:N=KEY, not " + quote_if_needed(value);
  // A bad poll is named before a bad key: it is the first word.
  if (when.rfind("poll:", 0) == 0) {
    // Read only for its refusal; parse_key_press, which looks at the key first, reads the number
    // again into the press.
    std::uint64_t poll = 0;
    if (std::string why = read_poll(when, poll); !why.empty()) return quote_if_needed(key.option) + ": " + why;
  }
  if (std::string why = parse_key_press(when, name, key.press); !why.empty()) {
    return quote_if_needed(key.option) + ": " + why;
  }
  return {};
}

}  // namespace vespera
