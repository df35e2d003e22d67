#include "render/bt709.hpp"

#include <algorithm>
#include <cstddef>

namespace vespera {
namespace {

constexpr std::int32_t fixed(double c) { return static_cast<std::int32_t>(c * 65536 + (c < 0 ? -0.5 : 0.5)); }
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr double luma_scale = 219.0 / 255, chroma_scale = 224.0 / 255;
constexpr std::int32_t y_r = fixed(luma_scale * kr), y_g = fixed(luma_scale * kg), y_b = fixed(luma_scale * kb);
constexpr double cb_scale = chroma_scale / (2 * (1 - kb)), cr_scale = chroma_scale / (2 * (1 - kr));
constexpr std::int32_t cb_r = fixed(-cb_scale * kr), cb_g = fixed(-cb_scale * kg), cb_b = fixed(cb_scale * (1 - kb));
constexpr std::int32_t cr_r = fixed(cr_scale * (1 - kr)), cr_g = fixed(-cr_scale * kg), cr_b = fixed(-cr_scale * kb);

inline std::uint8_t luma(std::uint32_t p) {
  const std::int32_t r = static_cast<std::int32_t>(p >> 16 & 0xFF), g = static_cast<std::int32_t>(p >> 8 & 0xFF),
                     b = static_cast<std::int32_t>(p & 0xFF);
  return static_cast<std::uint8_t>((y_r * r + y_g * g + y_b * b + (16 << 16) + (1 << 15)) >> 16);
}

// Of the sums of four pixels: a quarter of the sum, in the same rounding step.
inline std::uint8_t chroma(std::int32_t r4, std::int32_t g4, std::int32_t b4, std::int32_t cr, std::int32_t cg,
                           std::int32_t cb) {
  return static_cast<std::uint8_t>((cr * r4 + cg * g4 + cb * b4 + (128 << 18) + (1 << 17)) >> 18);
}

// A pixel's three values, its chroma that of a block of four of its colour.
struct Converted {
  std::uint8_t y = 0, cb = 0, cr = 0;
};

inline Converted converted(std::uint32_t p) {
  const auto r4 = static_cast<std::int32_t>(p >> 16 & 0xFF) * 4, g4 = static_cast<std::int32_t>(p >> 8 & 0xFF) * 4,
             b4 = static_cast<std::int32_t>(p & 0xFF) * 4;
  return {luma(p), chroma(r4, g4, b4, cb_r, cb_g, cb_b), chroma(r4, g4, b4, cr_r, cr_g, cr_b)};
}

}  // namespace

std::uint8_t bt709_luma(std::uint32_t pixel) { return luma(pixel); }
std::uint8_t bt709_cb(int red4, int green4, int blue4) { return chroma(red4, green4, blue4, cb_r, cb_g, cb_b); }
std::uint8_t bt709_cr(int red4, int green4, int blue4) { return chroma(red4, green4, blue4, cr_r, cr_g, cr_b); }

void bt709_420(const std::uint32_t* pixels, int w, int h, const Rect& changed, std::uint8_t* frame) {
  if (changed.w <= 0 || changed.h <= 0) return;
  std::uint8_t* luma_plane = frame;
  std::uint8_t* cb_plane = luma_plane + static_cast<std::size_t>(w) * h;
  std::uint8_t* cr_plane = cb_plane + static_cast<std::size_t>(w / 2) * (h / 2);
  // Whole 2x2 blocks, which share their chroma.
  const int x0 = changed.x & ~1, y0 = changed.y & ~1;
  const int x1 = std::min(w, (changed.x + changed.w + 1) & ~1), y1 = std::min(h, (changed.y + changed.h + 1) & ~1);
  for (int y = y0; y < y1; y += 2) {
    const std::uint32_t* upper = pixels + static_cast<std::ptrdiff_t>(y) * w;
    const std::uint32_t* lower = upper + w;
    std::uint8_t* luma_upper = luma_plane + static_cast<std::ptrdiff_t>(y) * w;
    std::uint8_t* luma_lower = luma_upper + w;
    std::uint8_t* cb = cb_plane + static_cast<std::ptrdiff_t>(y / 2) * (w / 2);
    std::uint8_t* cr = cr_plane + static_cast<std::ptrdiff_t>(y / 2) * (w / 2);
    // A scaled screen is mostly blocks of one colour: each run of them converted once.
    std::uint32_t last = ~upper[x0];
    Converted one;
    for (int x = x0; x < x1; x += 2) {
      const std::uint32_t a = upper[x], b = upper[x + 1], c = lower[x], d = lower[x + 1];
      if (a == b && a == c && a == d) {
        if (a != last) one = converted(last = a);
        luma_upper[x] = luma_upper[x + 1] = luma_lower[x] = luma_lower[x + 1] = one.y;
        cb[x / 2] = one.cb;
        cr[x / 2] = one.cr;
        continue;
      }
      luma_upper[x] = luma(a);
      luma_upper[x + 1] = luma(b);
      luma_lower[x] = luma(c);
      luma_lower[x + 1] = luma(d);
      const auto red =
          static_cast<std::int32_t>((a >> 16 & 0xFF) + (b >> 16 & 0xFF) + (c >> 16 & 0xFF) + (d >> 16 & 0xFF));
      const auto green =
          static_cast<std::int32_t>((a >> 8 & 0xFF) + (b >> 8 & 0xFF) + (c >> 8 & 0xFF) + (d >> 8 & 0xFF));
      const auto blue = static_cast<std::int32_t>((a & 0xFF) + (b & 0xFF) + (c & 0xFF) + (d & 0xFF));
      cb[x / 2] = chroma(red, green, blue, cb_r, cb_g, cb_b);
      cr[x / 2] = chroma(red, green, blue, cr_r, cr_g, cr_b);
    }
  }
}

void bt709_444(const std::uint32_t* pixels, int w, int h, const Rect& changed, std::uint8_t* frame) {
  if (changed.w <= 0 || changed.h <= 0) return;
  const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (int y = changed.y; y < changed.y + changed.h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    const std::uint32_t* from = pixels + row;
    std::uint8_t* luma_row = frame + row;
    std::uint8_t* cb_row = luma_row + plane;
    std::uint8_t* cr_row = cb_row + plane;
    // A scaled screen is runs of one colour: each run converted once.
    std::uint32_t last = ~from[changed.x];
    Converted one;
    for (int x = changed.x; x < changed.x + changed.w; ++x) {
      if (from[x] != last) one = converted(last = from[x]);
      luma_row[x] = one.y;
      cb_row[x] = one.cb;
      cr_row[x] = one.cr;
    }
  }
}

}  // namespace vespera
