#pragma once
// The viewer's Pause key, as PC emulators and ports give it: Pause holds the show, its
// time and its sound together, until the next key press, which the show never sees.
// Ctrl+Pause stays Ctrl+Break, which the show receives.
#include "base/keys.hpp"

namespace vespera {

// The Pause key (the grey Scroll Lock of the enhanced keyboard).
inline constexpr PhysicalKey pause_key{scan::scroll_lock, true};

constexpr bool is_viewer_pause(PhysicalKey key, Modifiers mods) { return key == pause_key && !mods.ctrl; }

// Which key press ends the pause: any but Shift, Ctrl and Alt alone, which are on the
// way to a combination.
constexpr bool ends_viewer_pause(PhysicalKey key) {
  return key.scan != scan::left_shift && key.scan != scan::right_shift && key.scan != scan::ctrl &&
         key.scan != scan::alt;
}

}  // namespace vespera
