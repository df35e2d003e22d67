#pragma once
// The screen through an SDL renderer (the accelerated and the software path): uploaded
// as a texture, scaled by the renderer; sharp scaling blows it up a whole number of
// times first, nearest, then the rest of the way linear.
#include <memory>
#include <string>
#include <utility>

#include "platform/sdl/sdl_handles.hpp"
#include "platform/sdl/video_way.hpp"

namespace vespera {

class RendererWay final : public VideoWay {
 public:
  // A renderer of the window with SDL's flags, or nullptr when SDL gives none.
  static std::unique_ptr<RendererWay> open(SDL_Window* window, Uint32 flags);
  explicit RendererWay(SdlRenderer renderer, bool vsync) : renderer_(std::move(renderer)), vsync_(vsync) {}

  bool draw(VideoFrame& frame) override;
  void textures_lost(bool with_device) override;
  void abandon() override;
  bool waits_for_refresh() const override { return vsync_; }
  std::string renderer_name() const override;
  SDL_Renderer* renderer() const { return renderer_.get(); }

 private:
  bool ensure_textures(VideoFrame& frame, int width, int height, Rect dest);
  void upload(const VideoFrame& frame, const Area& changed);

  // The members go in the reverse of this order: the textures before their renderer.
  SdlRenderer renderer_;
  bool vsync_;
  SdlTexture source_{};     // the raster at its own size
  SdlTexture prescaled_{};  // sharp: the raster blown up a whole number of times, nearest
  int source_w_ = 0, source_h_ = 0, prescaled_w_ = 0, prescaled_h_ = 0;
  Scaling source_scaling_ = Scaling::sharp;
  bool prescaled_valid_ = false;
};

}  // namespace vespera
