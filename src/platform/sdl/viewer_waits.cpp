#include "platform/sdl/viewer_waits.hpp"

#include <string_view>

#include "platform/ending_signals.hpp"
#include "platform/sdl/monotonic_clock.hpp"
#include "platform/sdl/window_keys.hpp"
#include "platform/sdl/x11_connection.hpp"

namespace vespera {

bool wants_final_hold(FinalHold hold, const char* video_driver, bool output_is_terminal, bool keys_from_window) {
  switch (hold) {
    case FinalHold::on: return true;
    case FinalHold::off: return false;
    case FinalHold::automatic: break;
  }
  const bool seen = video_driver != nullptr && std::string_view(video_driver) != "dummy" &&
                    std::string_view(video_driver) != "offscreen";
  return seen && !output_is_terminal && keys_from_window;
}

WaitEnd ViewerWaits::wait_for_key_press(const ScreenState* screen) {
  for (;;) {
    if (screen != nullptr) video_.present(*screen);  // as it stands, again when exposed
    // The ways out that are not keys end the wait as promptly as they end the show.
    if (ending_signal_received()) return {.closed = true};
    if (const char* lost = take_x11_failure()) return {.lost = lost};
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 20) == 0) continue;
    const WindowEvent w = classify_window_event(e);
    switch (w.kind) {
      case WindowEvent::Kind::close: return {.closed = true};
      case WindowEvent::Kind::window: video_.handle_event(e); break;
      case WindowEvent::Kind::viewer_pause:
      case WindowEvent::Kind::key:
        if (ends_wait(w)) return {};
        break;
      case WindowEvent::Kind::scene_step:  // the show goes on at another scene
        steps_.press(w, monotonic_ns());
        if (steps_.pending()) return {};
        break;
      default: use_window_key(w, video_, sound_, screen); break;
    }
  }
}

WaitEnd ViewerWaits::pause(const ScreenState* screen) {
  sound_.begin_viewer_pause();
  const std::int64_t began = monotonic_ns();
  const WaitEnd end = wait_for_key_press(screen);
  // Everything that counts time goes on from where it stood.
  const std::int64_t held = monotonic_ns() - began;
  pace_.hold(held);
  sound_.end_viewer_pause(held);
  return end;
}

// As on a PC's monitor after the program's end: the final screen stays.
const char* ViewerWaits::hold_final_screen(const ScreenState& screen) { return wait_for_key_press(&screen).lost; }

}  // namespace vespera
