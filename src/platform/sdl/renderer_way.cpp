/*
 * Draws a frame by copying its changed pixels into a streaming texture, which the SDL renderer
 * then scales to the window. In draw, the picture is placed first, ensure_textures makes the
 * textures fit it, upload fills the source, and the copy goes out directly or through the
 * prescaled target. prescaled_valid_ says whether that target still matches the source; a new
 * source or an upload clears it. frame.redraw asks for a whole upload and is cleared only after
 * presenting.
 */
#include "platform/sdl/renderer_way.hpp"

#include <cstring>

#include "screen/raster.hpp"
#include "screen/screen.hpp"

namespace vespera {

std::unique_ptr<RendererWay> RendererWay::open(SDL_Window* window, Uint32 flags) {
  SdlRenderer renderer(SDL_CreateRenderer(window, -1, flags));
  if (!renderer) return nullptr;
  return std::make_unique<RendererWay>(std::move(renderer), (flags & SDL_RENDERER_PRESENTVSYNC) != 0);
}

std::string RendererWay::renderer_name() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) != 0 || info.name == nullptr) return {};
  return info.name;
}

void RendererWay::textures_lost(bool with_device) {
  // Without a device loss the textures stay, and the prescaled one is filled again from the
  // source. With one, both are dropped, and the next draw makes a new source and redraws it whole.
  prescaled_valid_ = false;
  if (!with_device) return;
  source_.reset();
  prescaled_.reset();
}

void RendererWay::abandon() {
  // Releasing gives up ownership without calling SDL's destroy functions, so the destructor later
  // finds nothing to destroy.
  static_cast<void>(prescaled_.release());
  static_cast<void>(source_.release());
  static_cast<void>(renderer_.release());
}

bool RendererWay::ensure_textures(VideoFrame& frame, int width, int height, Rect dest) {
  SDL_Renderer* const renderer = renderer_.get();
  if (!source_ || source_w_ != width || source_h_ != height) {
    source_.reset();
    source_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!source_) return false;
    source_w_ = width;
    source_h_ = height;
    // This must agree with the nearest mode set below, or the comparison that follows would skip a
    // needed change.
    source_scaling_ = Scaling::sharp;
    SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
    prescaled_valid_ = false;
    // A new texture holds none of the picture yet, so uploading just the changed area would leave
    // the rest undefined.
    frame.redraw = true;
  }
  if (source_scaling_ != frame.scaling) {
    source_scaling_ = frame.scaling;
    SDL_SetTextureScaleMode(source_.get(),
                            frame.scaling == Scaling::smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  if (frame.scaling != Scaling::sharp) {
    prescaled_.reset();
    return true;
  }
  const int up_w = width * prescale_factor(width, dest.w), up_h = height * prescale_factor(height, dest.h);
  if (!prescaled_ || prescaled_w_ != up_w || prescaled_h_ != up_h) {
    prescaled_.reset();
    prescaled_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, up_w, up_h));
    // Without this target draw still works, copying the source straight to the window; the next
    // sharp draw tries to create it again.
    if (prescaled_) SDL_SetTextureScaleMode(prescaled_.get(), SDL_ScaleModeLinear);
    prescaled_w_ = up_w;
    prescaled_h_ = up_h;
    prescaled_valid_ = false;
  }
  return true;
}

void RendererWay::upload(const VideoFrame& frame, const Area& changed) {
  const ScreenState& screen = frame.screen;
  // Both ends of the area are inclusive: first_x 8 and last_x 15 give a width of 8.
  const int w = changed.last_x - changed.first_x + 1;
  const SDL_Rect part{changed.first_x, changed.first_y, w, changed.last_y - changed.first_y + 1};
  void* raw = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(source_.get(), &part, &raw, &pitch) != 0) return;
  auto* out = static_cast<std::uint8_t*>(raw);
  // The pitch is in bytes and may be larger than the part's row, so out advances by it and not by
  // w.
  for (int y = changed.first_y; y <= changed.last_y; ++y, out += pitch) {
    auto* row = reinterpret_cast<std::uint32_t*>(out);
    if (screen.mode == Mode::graphics) {
      const std::uint8_t* src = &screen.pixels[static_cast<std::size_t>(y) * screen_width + changed.first_x];
      for (int x = 0; x < w; ++x) row[x] = frame.colors[src[x]];
    } else {
      std::memcpy(row, &frame.text_raster[static_cast<std::size_t>(y) * text_raster_width + changed.first_x],
                  static_cast<std::size_t>(w) * sizeof(std::uint32_t));
    }
  }
  SDL_UnlockTexture(source_.get());
}

bool RendererWay::draw(VideoFrame& frame) {
  SDL_Renderer* const renderer = renderer_.get();
  const int width = raster_width(frame.screen), height = raster_height(frame.screen);
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
  const Rect dest = place_picture(out_w, out_h, width, height, frame.scaling, frame.aspect);
  if (!ensure_textures(frame, width, height, dest)) return false;
  Area changed = frame.changed;
  if (frame.redraw) changed = Area::whole(width, height);
  if (!changed.empty()) {
    upload(frame, changed);
    prescaled_valid_ = false;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect dst{dest.x, dest.y, dest.w, dest.h};
  if (prescaled_) {
    // Sharp bilinear: nearest to a whole multiple, then linear the rest of the way. The
    // first step is redone only when the screen changed.
    if (!prescaled_valid_ && SDL_SetRenderTarget(renderer, prescaled_.get()) == 0) {
      SDL_RenderCopy(renderer, source_.get(), nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      prescaled_valid_ = true;
    }
    // If the target could not be set, the source stands in for this frame and the next draw tries
    // again.
    SDL_RenderCopy(renderer, prescaled_valid_ ? prescaled_.get() : source_.get(), nullptr, &dst);
  } else {
    SDL_RenderCopy(renderer, source_.get(), nullptr, &dst);
  }
  SDL_RenderPresent(renderer);
  frame.redraw = false;
  return true;
}

}  // namespace vespera
