/*
 * Brings up SDL's video, keeps the show's one window and draws the screen state into it through a
 * way, the object that open_video_way picks. Window events, a new look and a fullscreen switch
 * draw nothing themselves: they set redraw_ or exposed_, and the next present acts on them.
 * Present gathers the changed area, turns colours or text into ARGB and hands the way a frame. The
 * pointer's visibility is settled at open, on pointer movement and at every present.
 */
#include "platform/sdl/sdl_video.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/error.hpp"
#include "base/guard_main.hpp"
#include "platform/sdl/monotonic_clock.hpp"
#include "platform/sdl/search_messages.hpp"
#include "platform/sdl/video_way_choice.hpp"
#include "platform/sdl/x11_connection.hpp"
#include "screen/raster.hpp"
#include "screen/screen.hpp"

namespace vespera {
namespace {

void debug_line(const std::string& line) {
  if (video_debug()) report(player_program, line);
}

}  // namespace

// Callers count on this not returning: open, for one, would go on with a null window.
void no_display(const std::string& why) {
  raise_error(ErrorNumber::illegal_function_call, "set_graphics_mode: no display could be opened (" + why + ")");
}

// The hint and the two search preparations come before SDL_InitSubSystem, because that call
// already picks a driver and connects to the display.
void start_sdl_video() {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  take_over_x11_errors();
  quiet_unreachable_wayland();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) no_display(SDL_GetError());
  // The show must not play unseen.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  // The offscreen driver passes only when SDL_VIDEODRIVER names it exactly. With the variable
  // unset, an offscreen driver that SDL fell back to is shut down and reported as no display.
  if (driver != nullptr && std::string_view(driver) == "offscreen" &&
      (wanted == nullptr || std::string_view(wanted) != "offscreen")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    no_display("no X11 or Wayland display found");
  }
}

const char* video_path_name(VideoPath path) {
  switch (path) {
    case VideoPath::automatic: return "automatic";
    case VideoPath::accelerated: return "accelerated";
    case VideoPath::software: return "software";
    case VideoPath::surface: return "surface";
  }
  return "?";
}

bool video_debug() {
  // The environment is read once, at the first call. Unset, empty and "0" mean off; any other
  // value, even "no", means on.
  static const bool on = [] {
    const char* v = std::getenv("VESPERA_DEBUG");
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
  }();
  return on;
}

SdlVideo::SdlVideo() : opened_ns_(monotonic_ns()) {}

SdlVideo::~SdlVideo() {
  if (window_) debug_line("video: " + std::to_string(presents_) + " frames presented");
}

// Release gives up the pointers without running their deleters, so neither the way nor the window
// is destroyed through SDL. With window_ null, present and the pointer calls then return early,
// and the destructor writes no line.
void SdlVideo::abandon() {
  if (way_) way_->abandon();
  static_cast<void>(way_.release());
  static_cast<void>(window_.release());
}

void SdlVideo::set_look(Scaling scaling, Aspect aspect) {
  if (scaling == scaling_ && aspect == aspect_) return;
  scaling_ = scaling;
  aspect_ = aspect;
  redraw_ = true;
}

void SdlVideo::open(int width, int height, bool fullscreen) {
  if (window_) return;
  // A window surface (and the software renderer's) is the window system's own image,
  // never an OpenGL texture: SDL would otherwise load OpenGL just to decide.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Fullscreen is settled before the window is shown: by a window manager, or without
  // one by the window itself.
  const Uint32 flags =
      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? Uint32{SDL_WINDOW_HIDDEN} : Uint32{0});
  window_.reset(SDL_CreateWindow("vespera", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags));
  if (!window_) no_display(SDL_GetError());
  if (fullscreen) {
    // The window is still hidden here, so it never appears at its windowed size first.
    toggle_fullscreen();
    SDL_ShowWindow(window_.get());
  }

  VideoWayChoice choice = open_video_way(window_.get(), wanted_, ask_x_server_);
  if (!choice.way) {
    // Copied before the window is destroyed, since SDL keeps one error text per thread and later
    // SDL calls may overwrite it.
    const std::string error = SDL_GetError();
    window_.reset();
    no_display(error);
  }
  way_ = std::move(choice.way);
  path_ = choice.path;
  const std::string& why = choice.why;
  pointer_.moved(monotonic_ns());  // shown at first in a window, to be found
  update_pointer();
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0) {
    // The length of one refresh, at 60 Hz a sixtieth of units_per_second. A rate of 0 means SDL
    // doesn't know it, and frame_units_ keeps its value.
    frame_units_ = units_per_second / mode.refresh_rate;
  }
  std::string detail;
  if (const std::string name = way_->renderer_name(); !name.empty()) {
    detail = ", SDL renderer " + name + (way_->waits_for_refresh() ? " with vsync" : "");
  }
  choice_ = why;
  debug_line(std::string("video: ") + video_path_name(path_) + " path (" + why + detail + ")");
  redraw_ = true;
  shown_->forget();
}

// A new size or a lost device asks for the whole raster again. An uncovered window or lost render
// targets set only exposed_, which gets a frame drawn even when no pixel changed.
void SdlVideo::handle_event(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED: redraw_ = true; break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED: exposed_ = true; break;
      default: break;
    }
  } else if (e.type == SDL_RENDER_TARGETS_RESET) {
    if (way_) way_->textures_lost(false);
    exposed_ = true;
  } else if (e.type == SDL_RENDER_DEVICE_RESET) {
    if (way_) way_->textures_lost(true);
    redraw_ = true;
  }
}

void SdlVideo::toggle_fullscreen() {
  if (!window_) return;
  SDL_Window* w = window_.get();
  redraw_ = true;
  if (covering_) {
    // Back from covering the screen: where and how large it was.
    covering_ = false;
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowSize(w, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(w, windowed_.x, windowed_.y);
    return;
  }
  const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_Rect screen{};
  // SDL's own fullscreen serves for leaving it, for any display with a window manager, and when
  // the screen's bounds can't be read. Only past this test does the window cover the screen
  // itself.
  if (full || !on_bare_x_server(w) || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &screen) != 0) {
    SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // An X server without a window manager (a kiosk, a party screen) carries out no
  // fullscreen request: the window covers the screen itself, without a frame.
  covering_ = true;
  // Position and size are saved before anything changes, as the way back restores them from
  // windowed_.
  SDL_GetWindowPosition(w, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(w, &windowed_.w, &windowed_.h);
  SDL_SetWindowBordered(w, SDL_FALSE);
  SDL_SetWindowPosition(w, screen.x, screen.y);
  SDL_SetWindowSize(w, screen.w, screen.h);
}

void SdlVideo::pointer_moved() {
  pointer_.moved(monotonic_ns());
  update_pointer();
}

void SdlVideo::update_pointer() {
  if (!window_) return;
  // SDL's flag stays clear while the window covers the screen itself, so covering_ has to count as
  // fullscreen too.
  const bool fullscreen = covering_ || (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  const bool shown = pointer_.shown(monotonic_ns(), fullscreen);
  if (shown == pointer_shown_) return;
  pointer_shown_ = shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlVideo::note_first_frame() {
  if (++presents_ == 1) {
    // Whole milliseconds since the constructor ran: 250,400,000 ns gives 250.
    debug_line("video: first frame presented " + std::to_string((monotonic_ns() - opened_ns_) / 1'000'000) +
               " ms after the host started");
  }
}

// Returns whether a frame was handed to the way. The presents_ count goes up only when draw
// reports success, so the two can differ.
bool SdlVideo::present(const ScreenState& screen) {
  if (!window_ || !way_) return false;
  update_pointer();  // at each look, so that a still pointer goes in time
  Area changed = shown_->take_changes(screen);
  if (redraw_) changed = Area::whole(raster_width(screen), raster_height(screen));
  if (changed.empty() && !exposed_) return false;
  // For a frame that is only exposed, colors_ and text_raster_ still hold what the last change put
  // there and are used again.
  if (!changed.empty()) {
    if (screen.mode == Mode::graphics) {
      for (std::size_t i = 0; i < colors_.size(); ++i) colors_[i] = to_argb(screen.palette[i]);
    } else {
      // The text raster is drawn whole (text changes seldom), then used in part.
      text_raster_.resize(static_cast<std::size_t>(text_raster_width) * text_raster_height);
      text_to_argb(screen, text_raster_.data(), text_raster_width);
    }
  }
  // Built after the resize above, which may move the text raster's memory and leave an earlier
  // data() pointer dangling.
  VideoFrame frame{screen, changed, colors_.data(), text_raster_.data(), scaling_, aspect_, redraw_, exposed_};
  if (way_->draw(frame)) note_first_frame();
  exposed_ = false;
  return true;
}

}  // namespace vespera
