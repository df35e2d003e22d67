#pragma once
// SDL's key reports in the terms of the PC keyboard.
#include <SDL.h>

#include <optional>

#include "base/keys.hpp"

namespace vespera {

// The PC key at an SDL scancode (the physical key, whatever the layout).
std::optional<PhysicalKey> physical_key(SDL_Scancode scancode);

Modifiers modifiers(Uint16 sdl_mods);

}  // namespace vespera
