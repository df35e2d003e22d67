#pragma once
// The screen drawn into a file's frame of any size, by the window's own scaler and
// looks: what was seen in the window is what a video, a still or a frame shows. Only
// what changed since the last frame is drawn again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_scaler.hpp"
#include "platform/player_settings.hpp"
#include "platform/shown_screen.hpp"
#include "platform/viewport.hpp"
#include "render/failure.hpp"
#include "render/output_file.hpp"
#include "screen/screen.hpp"

namespace vespera {

// The size of a file's frame, and the look the picture is scaled with.
struct FrameSize {
  int width = 0, height = 0;
  Scaling scaling = Scaling::sharp;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// Sizes are from 16 to this on each axis.
inline constexpr int largest_frame_side = 8192;

// "1080p", "1440p", "2160p" (4:3: 1440x1080, 1920x1440, 2880x2160) or "WxH": the size, or
// why the text is none.
std::optional<FrameSize> frame_size_of(const std::string& text, std::string& why);

class FramePicture {
 public:
  // A frame of width x height, the picture in `picture` (the rest black).
  FramePicture(int width, int height, Rect picture, Scaling scaling);
  // The picture at 4:3, as large as the frame takes, centred.
  explicit FramePicture(const FrameSize& size);

  // Draws the screen into the frame: the part of the frame that may have changed,
  // empty when nothing did.
  Rect draw(const ScreenState& screen);

  const std::uint32_t* pixels() const { return pixels_.data(); }  // xRGB, row after row
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  Rect picture_;
  Scaling scaling_;
  int source_w_ = 0, source_h_ = 0;  // the raster the scaler is set for
  ShownScreen shown_;
  PictureScaler scaler_;
  std::vector<std::uint32_t> colors_;
  std::vector<std::uint32_t> text_raster_;
  std::vector<std::uint32_t> pixels_;
};

// Writes the picture as it was last drawn, as an RGB PNG, to an open file: the fault, else nothing.
Failure write_picture_png(const FramePicture& picture, OutputFile& out);

}  // namespace vespera
