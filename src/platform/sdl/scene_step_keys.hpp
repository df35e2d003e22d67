#pragma once
// PageDown, PageUp and Home in the window: a press is kept until the host can tell the
// show (on the script's thread, outside any hold of the ticks, after a viewer pause), and
// with VESPERA_DEBUG the time from the press to the new scene's first frame is measured.
#include <cstdint>
#include <optional>

#include "platform/scene_keys.hpp"
#include "platform/sdl/window_events.hpp"

namespace vespera {

class SceneStepKeys {
 public:
  // A scene key pressed at now_ns (monotonic); a repeat of a held key is none.
  void press(const WindowEvent& event, std::int64_t now_ns) {
    if (event.repeat || !event.key) return;
    step_ = scene_step_of(*event.key);
    pressed_ns_ = now_ns;
  }
  // A press not yet taken: what comes after it is for the scene it leads to.
  bool pending() const { return step_.has_value(); }
  // The press, once.
  std::optional<SceneStep> take() {
    const auto step = step_;
    step_.reset();
    return step;
  }
  // A frame shown: when the key that led to it was pressed, once, if this is the first
  // frame after a press that was taken.
  std::optional<std::int64_t> frame_shown() {
    const std::int64_t pressed = pressed_ns_;
    pressed_ns_ = 0;
    if (pressed == 0 || step_) return std::nullopt;
    return pressed;
  }

 private:
  std::optional<SceneStep> step_{};
  std::int64_t pressed_ns_ = 0;  // when, until the new scene's first frame
};

}  // namespace vespera
