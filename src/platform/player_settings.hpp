#pragma once
// How the real-time player looks: the scaling and the shape of the picture in its window.
#include <cstdint>

namespace vespera {

// How the picture (320x200, or the 640x400 text raster) is scaled into the window.
enum class Scaling : std::uint8_t {
  sharp,    // nearest to a whole multiple, then linear the rest of the way: crisp, fills the window
  nearest,  // whole multiples only: every pixel a block of one size, with a border
  smooth,   // linear all the way
};

// The shape of the picture: 4:3 as the show was seen on a CRT (pixels 1.2 times taller
// than wide), or square pixels, which make 320x200 an 8:5 picture.
enum class Aspect : std::uint8_t { four_three, square };

}  // namespace vespera
