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

// The sizes with names: the 4:3 picture at the heights video sites name, and beside them
// the exact ones, where each pixel of the 320x200 screen is a whole block (5x6, 10x12) in
// the sharp look and nearest alike.
struct NamedFrameSize {
  const char* name;
  int width, height;
};
inline constexpr NamedFrameSize named_frame_sizes[] = {
    {"1080p", 1440, 1080}, {"1200p", 1600, 1200}, {"1440p", 1920, 1440}, {"2160p", 2880, 2160}, {"2400p", 3200, 2400}};

// A name of named_frame_sizes or "WxH": the size, or why the text is none.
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
