#pragma once
// Pauses that a key press cuts short, counted in system ticks.
#include <cstdint>
#include <optional>

namespace vespera {

// Shared between pause_seconds and the two event routines.
struct PauseState {
  bool waiting = false;          // a pause is in progress
  bool counting = false;         // it has a tick countdown
  std::uint32_t ticks_left = 0;  // system ticks still to wait while counting
};

// The countdown of pause_seconds(n): 18.2 n rounded, as 18 n + round(n / 5); none for
// n <= 0 or n >= 2^17, which wait for a key only.
constexpr std::optional<std::uint32_t> pause_ticks(std::int32_t n) {
  if (n <= 0 || n >= 131072) return std::nullopt;
  const std::int32_t q = n / 5, m = n % 5;
  return static_cast<std::uint32_t>(18 * n + q + (m >= 3 ? 1 : 0));
}

// Sets up the state for a pause of n seconds.
constexpr void begin_pause(PauseState& p, std::int32_t n) {
  const auto ticks = pause_ticks(n);
  p.ticks_left = ticks.value_or(0);
  p.counting = ticks.has_value();
  p.waiting = true;
}

// One system tick: count down; at zero the pause ends.
constexpr void on_system_tick(PauseState& p) {
  if (!p.counting) return;
  if (--p.ticks_left == 0) p.waiting = p.counting = false;
}

// Any key going down ends a pause in progress.
constexpr void on_key_down(PauseState& p) {
  if (p.waiting) p.waiting = p.counting = false;
}

}  // namespace vespera
