#pragma once
// The standard palettes of the VGA: the 16 text colors and the 256-entry default
// palette of the 320x200 mode. VGA DAC entries are 6-bit (0-63).
#include <array>
#include <cstdint>

namespace vespera {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette = std::array<Rgb, 256>;

// The 16 standard colors, also the colors of the text modes.
inline constexpr std::array<Rgb, 16> standard_colors = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

namespace detail {

constexpr Palette build_default_palette() {
  Palette p{};
  for (int i = 0; i < 16; ++i) p[i] = standard_colors[i];
  constexpr std::array<std::uint8_t, 16> greys = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
  // Nine blocks of 24 hues, each with five intensity levels A < B < C < D < E.
  constexpr std::array<std::array<std::uint8_t, 5>, 9> levels = {{
      {0, 16, 31, 47, 63},
      {31, 39, 47, 55, 63},
      {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},
      {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},
      {8, 10, 12, 14, 16},
      {11, 12, 13, 15, 16},
  }};
  for (int block = 0; block < 9; ++block) {
    const auto& l = levels[block];
    const std::uint8_t a = l[0], e = l[4];
    Rgb* h = &p[32 + 24 * block];
    for (int s = 0; s <= 4; ++s) h[s] = {l[s], a, e};         // blue to magenta
    for (int s = 5; s <= 8; ++s) h[s] = {e, a, l[8 - s]};     // magenta to red
    for (int s = 9; s <= 12; ++s) h[s] = {e, l[s - 8], a};    // red to yellow
    for (int s = 13; s <= 16; ++s) h[s] = {l[16 - s], e, a};  // yellow to green
    for (int s = 17; s <= 20; ++s) h[s] = {a, e, l[s - 16]};  // green to cyan
    for (int s = 21; s <= 23; ++s) h[s] = {a, l[24 - s], e};  // cyan back towards blue
  }
  return p;  // 248-255 stay black
}

}  // namespace detail

// The default palette of the 320x200 mode, loaded on every switch into that mode.
inline constexpr Palette default_palette = detail::build_default_palette();

}  // namespace vespera
