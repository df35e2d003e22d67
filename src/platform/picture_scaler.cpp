/*
 * Scales a picture into a window's pixels by table: a tap names the one or two source pixels
 * behind each visible output column or row. configure builds the taps and the reverse tables,
 * which tell the outputs a source row or column touches, so it has to run before drawing and again
 * when the geometry changes. Both draw overloads wrap their source in a row reader for draw_part,
 * which finds the target rectangle of the given source area and makes its rows from source rows
 * that scaled_row has scaled across and cached for that one draw.
 */
#include "platform/picture_scaler.hpp"

#include <algorithm>
#include <cstring>

namespace vespera {
namespace {

// p and q mixed, q by weight/256, rounding: two channels in each multiply.
inline std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t weight) {
  // The two weights add up to 256, so a channel peaks at 255 * 256 + 128 = 65408 and cannot carry
  // into the one above it. For example, 0 and 255 at weight 128 give (32640 + 128) >> 8 = 128.
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t red_blue = ((p & 0xFF00FFu) * keep + (q & 0xFF00FFu) * weight + 0x800080u) >> 8 & 0xFF00FFu;
  const std::uint32_t green = ((p & 0x00FF00u) * keep + (q & 0x00FF00u) * weight + 0x008000u) >> 8 & 0x00FF00u;
  return 0xFF000000u | red_blue | green;
}

// Has the same members as IndexedRows, so that one template draws from either. The pitch counts
// pixels, not bytes.
struct ArgbRows {
  const std::uint32_t* pixels;
  int pitch;
  const std::uint32_t* row(int r) const { return pixels + static_cast<std::ptrdiff_t>(r) * pitch; }
  static std::uint32_t at(const std::uint32_t* row, const void*, int x) { return row[x]; }
  const void* colors() const { return nullptr; }
};

// An index goes through the palette before any blending, so the filter mixes colors, not palette
// numbers.
struct IndexedRows {
  const std::uint8_t* pixels;
  const std::uint32_t* lut;
  int pitch;
  const std::uint8_t* row(int r) const { return pixels + static_cast<std::ptrdiff_t>(r) * pitch; }
  static std::uint32_t at(const std::uint8_t* row, const std::uint32_t* lut, int x) { return lut[row[x]]; }
  const std::uint32_t* colors() const { return lut; }
};

// Per source pixel: the first and last of the taps' outputs that read it.
std::vector<std::pair<int, int>> reach(const std::vector<PictureScaler::Tap>& taps, int source, int offset) {
  std::vector<std::pair<int, int>> out(static_cast<std::size_t>(std::max(source, 0)), {0, -1});
  for (std::size_t i = 0; i < taps.size(); ++i) {
    for (const std::int32_t p : {taps[i].a, taps[i].b}) {
      auto& [first, last] = out[static_cast<std::size_t>(p)];
      // Outputs come in ascending order: the first to read a pixel sets the lower end, and later
      // ones only move the upper end.
      if (last < first) first = offset + static_cast<int>(i);
      last = offset + static_cast<int>(i);
    }
  }
  return out;
}

// The targets that sources [first, last] reach, as first and last.
std::pair<int, int> reached(const std::vector<std::pair<int, int>>& reach, int first, int last) {
  std::pair<int, int> out{0, -1};
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(reach.size()) - 1);
  for (int p = first; p <= last; ++p) {
    const auto [f, l] = reach[static_cast<std::size_t>(p)];
    // Shrinking can leave a source pixel that no output reads; its {0, -1} would pull the union
    // down to 0.
    if (l < f) continue;
    if (out.second < out.first) out = {f, l};
    out.first = std::min(out.first, f);
    out.second = std::max(out.second, l);
  }
  return out;
}

}  // namespace

std::vector<PictureScaler::Tap> PictureScaler::axis_taps(int source, int length, Scaling scaling) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(length, 0)));
  if (source <= 0 || length <= 0) return taps;
  const std::int64_t n = length;
  if (scaling == Scaling::nearest) {
    // The source pixel under each output pixel's centre.
    for (std::int64_t i = 0; i < n; ++i) {
      // Source 4 drawn as 2 takes pixels 1 and 3: (1 * 4) / 4 and (3 * 4) / 4.
      const auto a = static_cast<std::int32_t>(std::min<std::int64_t>((2 * i + 1) * source / (2 * n), source - 1));
      taps[static_cast<std::size_t>(i)] = {a, a, 0};
    }
    return taps;
  }
  // Linear filtering of a texture of `span` texels (the source, or the source blown up
  // k times with nearest for sharp) sampled at each output pixel's centre, edges clamped.
  const std::int64_t k = scaling == Scaling::sharp ? prescale_factor(source, length) : 1;
  const std::int64_t span = source * k;
  for (std::int64_t i = 0; i < n; ++i) {
    // Source 2 drawn as 4 with k = 1 gives -2, 2, 6 and 10 here, in eighths of a texel: pixel 0
    // alone, weights 64 and 192 towards pixel 1, then pixel 1 alone.
    const std::int64_t at = (2 * i + 1) * span - n;  // the centre, in texels times 2n, less half a texel
    std::int64_t texel = 0, weight = 0;
    if (at > 0) {
      texel = at / (2 * n);
      weight = (at % (2 * n) * 256 + n) / (2 * n);
      // Rounding can reach 256, which is the next texel alone; the carry keeps weights within
      // 0-255.
      if (weight == 256) ++texel, weight = 0;
      if (texel >= span - 1) texel = span - 1, weight = 0;
    }
    const auto a = static_cast<std::int32_t>(texel / k);
    // At the last texel this is one past the source, but the weight is 0 there and the tap drops
    // it. With k = 3, texels 0-2 are all pixel 0, so only the step from texel 2 to 3 blends pixels
    // 0 and 1.
    const auto b = static_cast<std::int32_t>((texel + 1) / k);
    taps[static_cast<std::size_t>(i)] =
        weight == 0 || a == b ? Tap{a, a, 0} : Tap{a, b, static_cast<std::uint32_t>(weight)};
  }
  return taps;
}

void PictureScaler::configure(int source_w, int source_h, Rect dest, int target_w, int target_h, Scaling scaling) {
  source_w_ = source_w;
  source_h_ = source_h;
  target_w_ = target_w;
  target_h_ = target_h;
  dest_ = dest;
  const int x0 = std::clamp(dest.x, 0, target_w), x1 = std::clamp(dest.x + dest.w, 0, target_w);
  const int y0 = std::clamp(dest.y, 0, target_h), y1 = std::clamp(dest.y + dest.h, 0, target_h);
  visible_ = {x0, y0, x1 - x0, y1 - y0};
  const std::vector<Tap> across = axis_taps(source_w, dest.w, scaling);
  const std::vector<Tap> down = axis_taps(source_h, dest.h, scaling);
  // The taps are made for the whole of dest and then cut, so clipping does not change the scale.
  // With dest.x = -10, a width of 100 and a target 50 wide, columns_ keeps taps 10 to 59.
  columns_.assign(across.begin() + (x0 - dest.x), across.begin() + (x1 - dest.x));
  rows_.assign(down.begin() + (y0 - dest.y), down.begin() + (y1 - dest.y));
  row_reach_ = reach(rows_, source_h, visible_.y);
  column_reach_ = reach(columns_, source_w, visible_.x);
  line_cache_.assign(static_cast<std::size_t>(visible_.w) * 2, 0);
}

Rect PictureScaler::target_rect(const Area& source) const {
  if (source.empty()) return {};
  const auto [x0, x1] = reached(column_reach_, source.first_x, source.last_x);
  const auto [y0, y1] = reached(row_reach_, source.first_y, source.last_y);
  // No visible output reads this part; the empty rectangle gives draw_part no rows to draw.
  if (x1 < x0 || y1 < y0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

template <class Pixel>
const std::uint32_t* PictureScaler::scaled_row(const Pixel& pixel, int source_row, int first, int count) {
  for (int slot = 0; slot < 2; ++slot) {
    // Only the row number is compared, so one draw has to ask for the same columns throughout.
    if (cached_row_[slot] == source_row) return &line_cache_[static_cast<std::size_t>(slot * visible_.w)];
  }
  const int slot = next_slot_;
  // The slots take turns, so a miss replaces the older row. Rows are asked for downwards and b is
  // at most a + 1, so loading a tap's lower row leaves its upper row in place.
  next_slot_ ^= 1;
  cached_row_[slot] = source_row;
  std::uint32_t* out = &line_cache_[static_cast<std::size_t>(slot * visible_.w)];
  const auto* row = pixel.row(source_row);
  const auto* colors = pixel.colors();
  const int from = first - visible_.x;
  for (int x = from; x < from + count; ++x) {
    const Tap& t = columns_[static_cast<std::size_t>(x)];
    const std::uint32_t p = Pixel::at(row, colors, t.a);
    out[x] = t.weight == 0 ? p : blend(p, Pixel::at(row, colors, t.b), t.weight);
  }
  // This is the visible part's left edge, not column first: the caller adds the offset.
  return out;
}

template <class Pixel>
void PictureScaler::draw_part(const Pixel& pixel, const Area& part, std::uint32_t* target, int target_pitch) {
  // The cache holds rows of this draw's source and columns only.
  cached_row_[0] = cached_row_[1] = -1;
  const Rect area = target_rect(part);
  const int from = area.x - visible_.x;
  const std::size_t bytes = static_cast<std::size_t>(area.w) * sizeof(std::uint32_t);
  for (int y = area.y; y < area.y + area.h; ++y) {
    const Tap& t = rows_[static_cast<std::size_t>(y - visible_.y)];
    std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * target_pitch + area.x;
    const std::uint32_t* upper = scaled_row(pixel, t.a, area.x, area.w) + from;
    // Weight 0 is the upper row alone, so no second row is scaled.
    if (t.weight == 0) {
      std::memcpy(out, upper, bytes);
      continue;
    }
    const std::uint32_t* lower = scaled_row(pixel, t.b, area.x, area.w) + from;
    // Blending a color with itself gives the same color, so equal pixels skip the multiplies.
    for (int x = 0; x < area.w; ++x) out[x] = upper[x] == lower[x] ? upper[x] : blend(upper[x], lower[x], t.weight);
  }
}

void PictureScaler::draw(const std::uint32_t* source, int source_pitch, const Area& part, std::uint32_t* target,
                         int target_pitch) {
  draw_part(ArgbRows{source, source_pitch}, part, target, target_pitch);
}

// The colors are looked up during the draw, so a palette change needs no new configure, only a
// redraw.
void PictureScaler::draw(const std::uint8_t* source, const std::uint32_t* colors, int source_pitch, const Area& part,
                         std::uint32_t* target, int target_pitch) {
  draw_part(IndexedRows{source, colors, source_pitch}, part, target, target_pitch);
}

void PictureScaler::draw_border(std::uint32_t* target, int target_pitch) const {
  constexpr std::uint32_t black = 0xFF000000u;
  for (int y = 0; y < target_h_; ++y) {
    std::uint32_t* row = target + static_cast<std::ptrdiff_t>(y) * target_pitch;
    // Rows above and below the picture are black from edge to edge; the others only beside it.
    if (y < visible_.y || y >= visible_.y + visible_.h) {
      std::fill(row, row + target_w_, black);
      continue;
    }
    std::fill(row, row + visible_.x, black);
    std::fill(row + visible_.x + visible_.w, row + target_w_, black);
  }
}

}  // namespace vespera
