#pragma once
// xRGB pictures as the planar Y'CbCr 4:2:0 video players take: BT.709's matrix in the
// limited range they assume (luma 16-235, chroma 16-240 about 128), in 16-bit fixed point.
// Each pixel has its own luma; in 4:2:0 each 2x2 block one chroma, of the block's mean
// colour (the chroma sits at the centre of its four pixels).
#include <cstdint>

#include "platform/viewport.hpp"

namespace vespera {

// The luma of one xRGB pixel.
std::uint8_t bt709_luma(std::uint32_t pixel);
// The blue and red differences of a block whose four pixels' channels sum to these
// (0 to 4 x 255 each).
std::uint8_t bt709_cb(int red4, int green4, int blue4);
std::uint8_t bt709_cr(int red4, int green4, int blue4);

// Converts the whole 2x2 blocks that hold `changed` of a width x height picture (both
// even) into a frame of width x height luma bytes, then the (width/2) x (height/2) Cb
// plane, then the Cr plane; the rest of the frame is left as it was.
void bt709_420(const std::uint32_t* pixels, int width, int height, const Rect& changed, std::uint8_t* frame);

// The same in 4:4:4: every pixel its own chroma (a block of four of its colour), in three
// width x height planes; only `changed` is converted.
void bt709_444(const std::uint32_t* pixels, int width, int height, const Rect& changed, std::uint8_t* frame);

}  // namespace vespera
