#pragma once
// The window's keys that travel through the show: PageDown to the next scene's start,
// PageUp to the start of the current scene (of the one before when it began less than
// 2 s ago), Home to the beginning. The show never sees them, as it never sees F11.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/keys.hpp"

namespace vespera {

enum class SceneStep : std::uint8_t { next, back, beginning };

// The grey keys of the enhanced keyboard (the keypad's, with Num Lock off, stay the
// show's cursor and digit keys).
constexpr std::optional<SceneStep> scene_step_of(PhysicalKey key) {
  if (!key.grey) return std::nullopt;
  if (key.scan == scan::page_down) return SceneStep::next;
  if (key.scan == scan::page_up) return SceneStep::back;
  if (key.scan == scan::home) return SceneStep::beginning;
  return std::nullopt;
}

// Less than this far into a scene, PageUp goes to the scene before.
inline constexpr double back_to_previous_seconds = 2.0;

// Where a step leads from the current scene of scenes, seconds into it: nothing past
// the last scene.
constexpr std::optional<std::size_t> scene_step_target(SceneStep step, std::size_t current, double seconds_in,
                                                       std::size_t scenes) {
  switch (step) {
    case SceneStep::next: return current + 1 < scenes ? std::optional<std::size_t>(current + 1) : std::nullopt;
    case SceneStep::back: return seconds_in < back_to_previous_seconds && current > 0 ? current - 1 : current;
    case SceneStep::beginning: return std::size_t{0};
  }
  return std::nullopt;
}

}  // namespace vespera
