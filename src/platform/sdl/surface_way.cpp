/*
 * Scales the changed part of the screen straight into the window's surface and asks SDL to show
 * it. The pixels are written as 32-bit values, so a surface of another format is refused, both at
 * opening and whenever it is fetched again. The scaler is configured anew only when the window's
 * or the raster's size changes, or a redraw is asked for.
 */
#include "platform/sdl/surface_way.hpp"

#include "screen/raster.hpp"
#include "screen/screen.hpp"

namespace vespera {

bool is_xrgb(const SDL_Surface* surface) {
  return surface != nullptr &&
         (surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

std::unique_ptr<SurfaceWay> SurfaceWay::open(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!is_xrgb(surface)) return nullptr;
  return std::make_unique<SurfaceWay>(window, surface);
}

bool SurfaceWay::draw(VideoFrame& frame) {
  const ScreenState& screen = frame.screen;
  const int width = raster_width(screen), height = raster_height(screen);
  Area changed = frame.changed;
  // A reference to the caller's flag: a draw that returns early leaves it set, so the next one
  // tries the whole window again.
  bool& redraw = frame.redraw;
  if (redraw) {
    // A new size gives the window a new surface.
    surface_ = SDL_GetWindowSurface(window_);
    if (!is_xrgb(surface_)) {
      surface_ = nullptr;
      return false;
    }
  }
  if (surface_ == nullptr) return false;
  if (redraw || scaled_w_ != surface_->w || scaled_h_ != surface_->h || scaled_source_w_ != width ||
      scaled_source_h_ != height) {
    scaled_w_ = surface_->w;
    scaled_h_ = surface_->h;
    scaled_source_w_ = width;
    scaled_source_h_ = height;
    scaler_.configure(width, height, place_picture(scaled_w_, scaled_h_, width, height, frame.scaling, frame.aspect),
                      scaled_w_, scaled_h_, frame.scaling);
    redraw = true;
    changed = Area::whole(width, height);
  }
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  auto* target = static_cast<std::uint32_t*>(surface_->pixels);
  // SDL gives the pitch in bytes, the scaler counts pixels: 2560 bytes are 640.
  const int pitch = surface_->pitch / 4;
  if (redraw) scaler_.draw_border(target, pitch);
  if (!changed.empty()) {
    if (screen.mode == Mode::graphics) {
      scaler_.draw(screen.pixels.data(), frame.colors, screen_width, changed, target, pitch);
    } else {
      scaler_.draw(frame.text_raster, text_raster_width, changed, target, pitch);
    }
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  const Rect band = scaler_.target_rect(changed);
  // After an exposure the surface still holds the picture, so showing all of it is enough, without
  // scaling again.
  if (redraw || frame.exposed || band.w == 0) {
    SDL_UpdateWindowSurface(window_);
  } else {
    const SDL_Rect rect{band.x, band.y, band.w, band.h};
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }
  redraw = false;
  return true;
}

}  // namespace vespera
