#pragma once
// The picture scaled into a window's own pixels on the CPU, for windows drawn without a
// GPU: from the screen's 8-bit indices through the palette, or from the 32-bit text
// raster, straight into the window in one pass per row, each look as a GPU draws it.
// The tables are made when the geometry changes; drawing allocates nothing.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/shown_screen.hpp"
#include "platform/viewport.hpp"

namespace vespera {

class PictureScaler {
 public:
  // For a source of source_w x source_h pixels drawn into the rectangle dest of a target
  // of target_w x target_h pixels (dest may reach past the target's edges: it is clipped).
  void configure(int source_w, int source_h, Rect dest, int target_w, int target_h, Scaling scaling);

  // The target's rectangle that a part of the source reaches (through the filter, its
  // neighbours' pixels too), within the picture's visible part.
  Rect target_rect(const Area& source) const;

  // Draws the target's rectangle that a part of the source reaches. The target is
  // 32-bit xRGB; the source is 32-bit xRGB, or 8-bit indices into 256 xRGB colors.
  void draw(const std::uint32_t* source, int source_pitch, const Area& part, std::uint32_t* target, int target_pitch);
  void draw(const std::uint8_t* source, const std::uint32_t* colors, int source_pitch, const Area& part,
            std::uint32_t* target, int target_pitch);
  // Paints the target outside the picture black.
  void draw_border(std::uint32_t* target, int target_pitch) const;

  // One output pixel along an axis: source pixel a, blended with pixel b by weight/256.
  struct Tap {
    std::int32_t a = 0, b = 0;
    std::uint32_t weight = 0;  // 0-255; 0 is a alone
    friend bool operator==(const Tap&, const Tap&) = default;
  };
  // The taps of an axis of `source` pixels drawn as `length` pixels.
  static std::vector<Tap> axis_taps(int source, int length, Scaling scaling);

 private:
  template <class Pixel>
  void draw_part(const Pixel& pixel, const Area& part, std::uint32_t* target, int target_pitch);
  // Source row r scaled across the target's columns [first, first + count).
  template <class Pixel>
  const std::uint32_t* scaled_row(const Pixel& pixel, int source_row, int first, int count);

  int source_w_ = 0, source_h_ = 0, target_w_ = 0, target_h_ = 0;
  Rect dest_{};
  Rect visible_{};              // dest within the target
  std::vector<Tap> columns_{};  // one per visible target column
  std::vector<Tap> rows_{};     // one per visible target row
  // Per source row and column: the visible target rows and columns it reaches, as
  // first and last (last < first: none).
  std::vector<std::pair<int, int>> row_reach_{}, column_reach_{};
  std::vector<std::uint32_t> line_cache_{};  // two source rows scaled across
  int cached_row_[2] = {-1, -1};
  int next_slot_ = 0;
};

}  // namespace vespera
