/*
 * Feeds planned keys to a VirtualHost and reports those the run ended without. Keys with a time
 * are handed over ahead by press_timed; the others wait for before_poll to reach their poll number
 * and go in at the host's time then. not_pressed judges the first kind by the clock and the second
 * by the flags before_poll sets.
 */
#include "platform/virtual/key_script.hpp"

#include <cmath>
#include <cstdio>

#include "base/quoting.hpp"

namespace vespera {
namespace {

ClockUnits units_of(double seconds) {
  // Both press_timed and not_pressed convert through here, so a key's time rounds to the same unit
  // in each.
  return static_cast<ClockUnits>(std::llround(seconds * static_cast<double>(units_per_second)));
}

ScriptedKey scripted(const NamedKey& named, ClockUnits at, std::uint32_t tag) {
  return ScriptedKey{.at = at, .key = named.key, .mods = named.mods, .code = named.code, .tag = tag};
}

}  // namespace

void KeySchedule::press_timed(VirtualHost& host) const {
  for (const PlannedKey& planned : keys_) {
    if (!planned.press.seconds) continue;
    host.press(scripted(planned.press.key, units_of(*planned.press.seconds),
                        static_cast<std::uint32_t>(&planned - keys_.data())));
  }
}

void KeySchedule::before_poll(VirtualHost& host, std::uint64_t poll) {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const KeyPress& k = keys_[i].press;
    // The number must match exactly: a poll passed over leaves its key unpressed, and one given
    // twice presses it twice.
    if (k.seconds || k.poll != poll) continue;
    host.press(scripted(k.key, host.now(), static_cast<std::uint32_t>(i)));
    pressed_[i] = true;
  }
}

std::vector<std::string> KeySchedule::not_pressed(ClockUnits now, std::uint64_t polls) const {
  std::vector<std::size_t> missed;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    // A key timed at the very unit the run ended on counts as pressed.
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
    // The missed keys may be of both kinds, so the single line gives the time and the poll.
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
