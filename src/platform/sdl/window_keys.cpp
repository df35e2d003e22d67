#include "platform/sdl/window_keys.hpp"

#include <cstdio>

#include "platform/sdl/screenshot_file.hpp"

namespace vespera {

bool use_window_key(const WindowEvent& w, SdlVideo& video, SdlSound& sound, const ScreenState* screen) {
  // Once per press, not again while the key repeats.
  switch (w.kind) {
    case WindowEvent::Kind::fullscreen:
      if (!w.repeat) video.toggle_fullscreen();
      return true;
    case WindowEvent::Kind::screenshot:
      if (!w.repeat && screen != nullptr) std::fputs(save_screenshot(*screen).c_str(), stderr);
      return true;
    case WindowEvent::Kind::pointer: video.pointer_moved(); return true;
    case WindowEvent::Kind::sound:
      // Held down, the volume keys go on stepping; mute toggles once a press.
      if (!w.repeat || w.sound != SoundKey::mute) sound.press_sound_key(w.sound);
      return true;
    default: return false;
  }
}

}  // namespace vespera
