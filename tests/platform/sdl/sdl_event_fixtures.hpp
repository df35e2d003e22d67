#pragma once
// SDL events made by hand, as SDL hands them to the real-time host.
#include <SDL.h>

namespace vespera {

inline SDL_Event key_event(SDL_Scancode sc, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  return e;
}

}  // namespace vespera
