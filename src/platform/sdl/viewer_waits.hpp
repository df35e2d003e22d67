#pragma once
// The viewer's waits in the window: Pause, which holds the show's time and sound until
// the next key press, and the final screen, kept after the show's end until a key press
// or the window's close. While one lasts the window lives on: drawn again when exposed,
// its own keys at work, and a scene key ends the wait for the scene it leads to.
#include <cstdint>

#include "platform/player_settings.hpp"
#include "platform/real_time_pace.hpp"
#include "platform/sdl/scene_step_keys.hpp"
#include "platform/sdl/sdl_sound.hpp"
#include "platform/sdl/sdl_video.hpp"
#include "platform/sdl/window_events.hpp"
#include "platform/viewer_pause.hpp"

namespace vespera {

struct ScreenState;

// Does this key press end a wait? Not a repeat, nor Shift, Ctrl or Alt alone, which are
// on the way to a combination; Pause again does.
constexpr bool ends_wait(const WindowEvent& w) {
  return (w.kind == WindowEvent::Kind::key || w.kind == WindowEvent::Kind::viewer_pause) && !w.repeat &&
         !(w.key && !ends_viewer_pause(*w.key));
}

// Is the final screen held, the window open and nothing ending the program? automatic
// holds it when a viewer can be at the window: one that is seen (SDL's video_driver not
// its dummy or off-screen one), standard output no terminal that keeps the text, and the
// keys from the window (standard input's keys mean nobody at the window).
bool wants_final_hold(FinalHold hold, const char* video_driver, bool output_is_terminal, bool keys_from_window);

// How a wait ended: by a key press or a scene key (neither set), the window's close or
// an ending signal (closed), or the display's failure (its report).
struct WaitEnd {
  bool closed = false;
  const char* lost = nullptr;
};

// The waits, on the script's thread, the window open and its connection alive. The
// screen is shown as it stands (nullptr: none to show).
class ViewerWaits {
 public:
  ViewerWaits(SdlVideo& video, SdlSound& sound, RealTimePace& pace, SceneStepKeys& steps)
      : video_(video), sound_(sound), pace_(pace), steps_(steps) {}

  // Pause: the music ticks, the sound and the pace stand still until the wait ends, then
  // go on from where they stood; the key press that ends it is dropped.
  WaitEnd pause(const ScreenState* screen);
  // The final screen, until a key press or the window's close: the display's failure
  // report when it failed, else nullptr.
  const char* hold_final_screen(const ScreenState& screen);

 private:
  WaitEnd wait_for_key_press(const ScreenState* screen);

  SdlVideo& video_;
  SdlSound& sound_;
  RealTimePace& pace_;
  SceneStepKeys& steps_;
};

}  // namespace vespera
