#pragma once
// The screen in the window's own pixels (the X server's shared image): scaled on the
// CPU by PictureScaler, no GPU library loaded at all.
#include <memory>

#include "platform/picture_scaler.hpp"
#include "platform/sdl/video_way.hpp"

namespace vespera {

class SurfaceWay final : public VideoWay {
 public:
  // The window's surface, or nullptr when it is not of 32-bit xRGB pixels.
  static std::unique_ptr<SurfaceWay> open(SDL_Window* window);
  SurfaceWay(SDL_Window* window, SDL_Surface* surface) : window_(window), surface_(surface) {}

  bool draw(VideoFrame& frame) override;
  void textures_lost(bool) override {}
  void abandon() override { surface_ = nullptr; }
  bool waits_for_refresh() const override { return false; }
  std::string renderer_name() const override { return {}; }

 private:
  SDL_Window* window_;
  SDL_Surface* surface_;  // the window's own, while it lasts
  PictureScaler scaler_{};
  int scaled_w_ = 0, scaled_h_ = 0, scaled_source_w_ = 0, scaled_source_h_ = 0;
};

// 32-bit pixels with red, green and blue where the screen's xRGB has them.
bool is_xrgb(const SDL_Surface* surface);

}  // namespace vespera
