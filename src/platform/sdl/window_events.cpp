/*
 * Turns one SDL event into a WindowEvent and keeps no state between calls. Events other than key
 * presses are settled by their type alone. A key press starts as a key for the show, then takes
 * the kind of the first test it passes, with its physical key, modifiers and repeat flag filled in
 * whichever that is.
 */
#include "platform/sdl/window_events.hpp"

#include "platform/scene_keys.hpp"
#include "platform/sdl/sdl_keys.hpp"
#include "platform/viewer_pause.hpp"

namespace vespera {
namespace {

// The keyboard's own sound keys, and beside the window's other function keys three
// that the show never needs.
std::optional<SoundKey> sound_key(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE:
    case SDL_SCANCODE_F8: return SoundKey::mute;
    case SDL_SCANCODE_VOLUMEDOWN:
    case SDL_SCANCODE_F9: return SoundKey::quieter;
    case SDL_SCANCODE_VOLUMEUP:
    case SDL_SCANCODE_F10: return SoundKey::louder;
    default: return std::nullopt;
  }
}

}  // namespace

WindowEvent classify_window_event(const SDL_Event& e) {
  using Kind = WindowEvent::Kind;
  switch (e.type) {
    case SDL_QUIT: return {.kind = Kind::close};
    case SDL_WINDOWEVENT: return {.kind = e.window.event == SDL_WINDOWEVENT_CLOSE ? Kind::close : Kind::window};
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: return {.kind = Kind::window};
    case SDL_MOUSEMOTION: return {.kind = Kind::pointer};
    case SDL_KEYDOWN: break;
    // Key releases end here too, as Kind::none.
    default: return {};
  }
  const SDL_Scancode sc = e.key.keysym.scancode;
  WindowEvent w{
      .kind = Kind::key, .repeat = e.key.repeat != 0, .key = physical_key(sc), .mods = modifiers(e.key.keysym.mod)};
  if (sc == SDL_SCANCODE_F11 || ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && w.mods.alt)) {
    w.kind = Kind::fullscreen;
  } else if (sc == SDL_SCANCODE_F12) {
    w.kind = Kind::screenshot;
  } else if (const auto sound = sound_key(sc)) {
    w.kind = Kind::sound;
    w.sound = *sound;
  } else if (w.key && !w.repeat && is_viewer_pause(*w.key, w.mods)) {
    // A repeating Pause fails this test, so holding the key down gives a single viewer_pause.
    w.kind = Kind::viewer_pause;
  } else if (w.key && scene_step_of(*w.key)) {
    // Repeats keep this kind, unlike Pause: the receiver has to look at w.repeat.
    w.kind = Kind::scene_step;
  }
  return w;
}

}  // namespace vespera
