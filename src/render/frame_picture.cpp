/*
 * Turns a size given as text into a FrameSize, and keeps a frame of that size up to date with the
 * screen. FramePicture holds the finished pixels between calls: draw asks shown_ what changed,
 * scales that part over the old pixels and returns the rectangle touched. write_picture_png
 * encodes the pixels as they stand, so it must come after the draw whose screen it is to show.
 */
#include "render/frame_picture.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "base/quoting.hpp"
#include "platform/screen_png.hpp"
#include "screen/raster.hpp"

namespace vespera {

std::optional<FrameSize> frame_size_of(const std::string& text, std::string& why) {
  std::string names;
  for (const NamedFrameSize& n : named_frame_sizes) {
    if (text == n.name) return FrameSize{n.width, n.height};
    names += std::string(n.name) + ", ";
  }
  // W and H in decimal digits and nothing else: no blank, tab or sign skipped, and a
  // number too large for an int is too large, not wrapped round to another.
  const std::string_view t = text;
  // The first x splits the text and everything after it must be digits, so "1920x1080x2" is
  // refused, as is "x1080" with its empty width.
  const std::size_t x = t.find('x');
  auto decimal = [](std::string_view digits) {
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (x == std::string_view::npos || !decimal(t.substr(0, x)) || !decimal(t.substr(x + 1))) {
    why = "wants " + names.substr(0, names.size() - 2) + " or WxH such as 1920x1080, not " + in_quotes(text);
    return std::nullopt;
  }
  int w = 0, h = 0;
  const bool in_range = std::from_chars(t.data(), t.data() + x, w).ec == std::errc() &&
                        std::from_chars(t.data() + x + 1, t.data() + t.size(), h).ec == std::errc();
  if (!in_range || w < 16 || h < 16 || w > largest_frame_side || h > largest_frame_side) {
    why = "wants a width and a height from 16 to " + std::to_string(largest_frame_side) + ", not " + in_quotes(text);
    return std::nullopt;
  }
  return FrameSize{w, h};
}

FramePicture::FramePicture(int width, int height, Rect picture, Scaling scaling)
    : width_(width),
      height_(height),
      picture_(picture),
      scaling_(scaling),
      colors_(256),
      text_raster_(static_cast<std::size_t>(text_raster_width) * text_raster_height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u) {}

FramePicture::FramePicture(const FrameSize& size)
    : FramePicture(size.width, size.height, fit_4_3(size.width, size.height), size.scaling) {}

Rect FramePicture::draw(const ScreenState& s) {
  Area changed = shown_.take_changes(s);
  if (changed.empty()) return {};
  const int w = raster_width(s), h = raster_height(s);
  Rect drawn{};
  // source_w_ and source_h_ start at 0, so the first draw comes through here too. A raster of
  // another size lands on other pixels of the frame: the scaler is set up again, the border
  // redrawn and the whole frame reported as drawn.
  if (w != source_w_ || h != source_h_) {
    source_w_ = w;
    source_h_ = h;
    scaler_.configure(w, h, picture_, width_, height_, scaling_);
    scaler_.draw_border(pixels_.data(), width_);
    changed = Area::whole(w, h);
    drawn = {0, 0, width_, height_};
  }
  if (s.mode == Mode::graphics) {
    for (std::size_t i = 0; i < 256; ++i) colors_[i] = to_argb(s.palette[i]);
    scaler_.draw(s.pixels.data(), colors_.data(), screen_width, changed, pixels_.data(), width_);
  } else {
    text_to_argb(s, text_raster_.data(), text_raster_width);
    scaler_.draw(text_raster_.data(), text_raster_width, changed, pixels_.data(), width_);
  }
  return drawn.w > 0 ? drawn : scaler_.target_rect(changed);
}

Failure write_picture_png(const FramePicture& picture, OutputFile& out) {
  // Cleared first because out.fault() takes its message from errno, and an error left from earlier
  // would be reported instead.
  errno = 0;
  if (!encode_argb_png(out.stream(), picture.width(), picture.height(), picture.pixels())) return out.fault();
  return Failure();
}

}  // namespace vespera
