#pragma once
// How the real-time player looks, sounds and listens: what its command line sets and
// the window, the sound and the keyboard take.
#include <array>
#include <cstdint>

namespace vespera {

// How the picture (320x200, or the 640x400 text raster) is scaled into the window.
enum class Scaling : std::uint8_t {
  sharp,    // nearest to a whole multiple, then linear the rest of the way: crisp, fills the window
  nearest,  // whole multiples only: every pixel a block of one size, with a border
  smooth,   // linear all the way
};
// Their names on the command lines, in the enum's order.
inline constexpr std::array<const char*, 3> scaling_names = {"sharp", "nearest", "smooth"};

// The shape of the picture: 4:3 as the show was seen on a CRT (pixels 1.2 times taller
// than wide), or square pixels, which make 320x200 an 8:5 picture.
enum class Aspect : std::uint8_t { four_three, square };

// Where the show's keys come from.
enum class KeySource : std::uint8_t {
  automatic,       // standard input when it is not a terminal, else the window
  window,          // the window, whatever standard input is
  standard_input,  // one byte of standard input per key poll
};

// Whether the window stays on the final text screen, after the text has gone to
// standard output, until a key press or the window's close.
enum class FinalHold : std::uint8_t {
  automatic,  // when standard output is no terminal to leave the text on and the window has the keys
  on,
  off,
};

struct PlayerSettings {
  static constexpr int smallest_scale = 1, largest_scale = 16;

  int scale = 3;  // the first window size, as a multiple of 320x240 (960x720)
  bool fullscreen = false;
  Scaling scaling = Scaling::sharp;
  Aspect aspect = Aspect::four_three;
  double speed = 1.0;  // the pace factor (base/speed_range.hpp); music and pauses keep their own time
  int volume_percent = 100;
  bool mute = false;  // no sound, and no sound device opened
  KeySource keys = KeySource::automatic;
  FinalHold hold = FinalHold::automatic;
  bool captions = false;  // each line of text the screens show, to standard error as it appears
};

}  // namespace vespera
