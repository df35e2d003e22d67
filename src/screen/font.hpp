#pragma once
// The VGA code page 437 fonts, compiled in from the VGA BIOS image at build time.
#include <array>
#include <cstdint>

namespace vespera {

// 8x8 glyphs: eight bytes per character, one per pixel row from the top, bit 7 leftmost.
extern const std::array<std::uint8_t, 256 * 8> font_8x8;
// 8x16 glyphs of the text modes, in the same layout with sixteen rows.
extern const std::array<std::uint8_t, 256 * 16> font_8x16;

}  // namespace vespera
