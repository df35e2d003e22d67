/*
 * Turns the two words of a scripted key press into a KeyPress. The key name is tried as a table
 * entry, a function key, a #N byte and a single character, in that order; the other word is tried
 * as poll:N and then as seconds. Bad words come back as an empty optional or a message, and digits
 * are counted before conversion so that std::stoi and std::stoull cannot overflow.
 */
#include "platform/virtual/key_script.hpp"

#include <cmath>
#include <cstdlib>
#include <map>

namespace vespera {

std::optional<ScriptedKey> parse_key(const std::string& name) {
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
  ScriptedKey k;
  if (const auto it = named.find(name); it != named.end()) {
    k.key = it->second;
    return k;
  }
  // A lone "f" is too short for this form and is read as a character below. "f3" gives scan::f1 +
  // 2; "f0" and "f13" fit no later form and end as unknown.
  if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
      name.size() <= 3) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 10) {
      k.key = {static_cast<std::uint8_t>(scan::f1 + n - 1), false};
      return k;
    }
  }
  if (name.size() > 1 && name[0] == '#' && name.size() <= 4 &&
      name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(name.substr(1));
    if (n <= 255) {
      // The byte travels as a finished KeyCode and k.key stays at its default: the virtual host
      // queues code untranslated and does not take such an entry for the viewer's Pause.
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

std::optional<std::uint64_t> poll_number(const std::string& what) {
  if (what.rfind("poll:", 0) != 0) return std::nullopt;
  const std::string digits = what.substr(5);
  // The 0 marks a word that has the prefix but no usable number, which keeps it apart from a word
  // that may be a time. Twelve digits fit in 64 bits with room to spare.
  if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return std::stoull(digits);
}

std::string parse_key_press(const std::string& when, const std::string& name, KeyPress& press) {
  const auto key = parse_key(name);
  if (!key) return "unknown key '" + name + "'";
  // Stored before the time is checked, so press is meaningful only after an empty return.
  press.key = *key;
  if (const auto n = poll_number(when)) {
    if (*n == 0) return "poll numbers count from 1";
    press.poll = *n;
    return {};
  }
  char* end = nullptr;
  const double t = std::strtod(when.c_str(), &end);
  // A word without a number leaves end at its start, and "2s" leaves it at the s. strtod also
  // accepts "nan" and "inf"; NaN would pass both range comparisons, hence isfinite.
  if (end == when.c_str() || *end != 0 || !std::isfinite(t) || t < 0 || t > 3600) {
    return "'" + when + "' is not a time in seconds or poll:N";
  }
  press.seconds = t;
  return {};
}

}  // namespace vespera
