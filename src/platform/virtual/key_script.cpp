#include "platform/virtual/key_script.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/quoting.hpp"

namespace vespera {
namespace {

// A script's times: the virtual host's hour.

ClockUnits units_of(double seconds) {
  return static_cast<ClockUnits>(std::llround(seconds * static_cast<double>(units_per_second)));
}

}  // namespace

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
  const std::string digits = what.substr(5);
  if (!digits.empty() && digits.find_first_not_of('0') == std::string::npos) return "poll numbers count from 1";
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
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return {};
  return {text.substr(0, eq), text.substr(eq + 1)};
}

std::string read_key_option(const std::string& option, char joiner, const std::string& value, PlannedKey& key) {
  key.option = option + joiner + value;
  const auto [when, name] = split_assignment(value);
  if (when.empty()) return option + " wants TIME=KEY or poll:N=KEY, not " + quote_if_needed(value);
  // A bad poll is named before a bad key: it is the first word.
  if (when.rfind("poll:", 0) == 0) {
    std::uint64_t poll = 0;
    if (std::string why = read_poll(when, poll); !why.empty()) return quote_if_needed(key.option) + ": " + why;
  }
  if (std::string why = parse_key_press(when, name, key.press); !why.empty()) {
    return quote_if_needed(key.option) + ": " + why;
  }
  return {};
}

void KeySchedule::press_timed(VirtualHost& host) const {
  for (const PlannedKey& planned : keys_) {
    if (!planned.press.seconds) continue;
    ScriptedKey key = planned.press.key;
    key.at = units_of(*planned.press.seconds);
    key.tag = static_cast<std::uint32_t>(&planned - keys_.data());
    host.press(key);
  }
}

void KeySchedule::before_poll(VirtualHost& host, std::uint64_t poll) {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const KeyPress& k = keys_[i].press;
    if (k.seconds || k.poll != poll) continue;
    ScriptedKey key = k.key;
    key.at = host.now();
    key.tag = static_cast<std::uint32_t>(i);
    host.press(key);
    pressed_[i] = true;
  }
}

std::vector<std::string> KeySchedule::not_pressed(ClockUnits now, std::uint64_t polls) const {
  std::vector<std::size_t> missed;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const KeyPress& k = keys_[i].press;
    // A key at a time is pressed as the host's time reaches it.
    if (k.seconds ? units_of(*k.seconds) <= now : static_cast<bool>(pressed_[i])) continue;
    missed.push_back(i);
  }
  char at_time[64];
  std::snprintf(at_time, sizeof at_time, "the run ended at %.1f s", seconds_from_units(now));
  char after_poll[64];
  std::snprintf(after_poll, sizeof after_poll, "the run ended after poll %llu", static_cast<unsigned long long>(polls));
  std::vector<std::string> lines;
  // A few are named a line each; more, in one line.
  constexpr std::size_t named = 3;
  if (missed.size() > named) {
    char both[96];
    std::snprintf(both, sizeof both, "%s, after poll %llu", at_time, static_cast<unsigned long long>(polls));
    lines.push_back(std::to_string(missed.size()) + " keys were not pressed, the first " +
                    quote_if_needed(keys_[missed.front()].option) + ": " + both);
    return lines;
  }
  for (const std::size_t i : missed) {
    lines.push_back(quote_if_needed(keys_[i].option) +
                    " was not pressed: " + (keys_[i].press.seconds ? at_time : after_poll));
  }
  return lines;
}

}  // namespace vespera
