#pragma once
// What an SDL event is to the real-time host: read once, here, for the show's loop and
// for the viewer's pause alike. Each key is looked up once.
#include <SDL.h>

#include <cstdint>
#include <optional>

#include "base/keys.hpp"
#include "platform/sound_level.hpp"

namespace vespera {

struct WindowEvent {
  enum class Kind : std::uint8_t {
    none,          // nothing for the host
    close,         // the window was closed, or the program asked to quit
    window,        // a new size, an exposure, lost textures: for the video
    fullscreen,    // F11 or Alt+Enter, the window's own keys
    screenshot,    // F12
    viewer_pause,  // Pause (Ctrl+Pause is the show's Ctrl+Break), pressed, not repeated
    scene_step,    // PageDown, PageUp, Home: another scene's start
    sound,         // the keyboard's mute and volume keys, or F8, F9 and F10: the window's sound
    key,           // a key press for the show
    pointer,       // the mouse pointer moved
  };
  Kind kind = Kind::none;
  bool repeat = false;               // a key held down, repeating
  std::optional<PhysicalKey> key{};  // the PC key pressed, when the PC has one there
  Modifiers mods{};
  SoundKey sound = SoundKey::mute;  // which sound key
};

WindowEvent classify_window_event(const SDL_Event& event);

}  // namespace vespera
