#pragma once
// The window's own keys, which the show never sees: F11 and Alt+Enter (fullscreen), F12
// (the screen saved), the sound keys; and the pointer's moves, which show it a while.
#include "platform/sdl/sdl_sound.hpp"
#include "platform/sdl/sdl_video.hpp"
#include "platform/sdl/window_events.hpp"

namespace vespera {

struct ScreenState;

// True when the event was one of them, done; the screen for F12, nullptr when none stands.
bool use_window_key(const WindowEvent& event, SdlVideo& video, SdlSound& sound, const ScreenState* screen);

}  // namespace vespera
