#pragma once
// What of the screen has changed since the window last showed it. The host keeps a copy
// of what it showed (the pixels, the palette, the text cells, the mode) and compares it
// with the screen when a frame is due: about 70 KB read at most once a refresh, with no
// word from the core, whatever wrote the screen.
#include <array>
#include <cstdint>

#include "platform/viewport.hpp"
#include "screen/screen.hpp"

namespace vespera {

// A rectangle of the screen's raster (the 320x200 pixels, or the 640x400 text raster),
// its bounds included; empty when a last is before its first.
struct Area {
  int first_x = 0, first_y = 0, last_x = -1, last_y = -1;
  bool empty() const { return last_x < first_x || last_y < first_y; }
  static Area whole(int width, int height) { return {0, 0, width - 1, height - 1}; }
  // The smallest area holding this one and that one.
  void add(const Area& a);
  friend bool operator==(const Area&, const Area&) = default;
};

class ShownScreen {
 public:
  // The part of the raster that differs from what was shown (all of it after a switch
  // of mode or grid, or in the graphics mode a palette change, or before anything was
  // shown), and the screen taken as shown. Empty when nothing changed.
  Area take_changes(const ScreenState& screen);
  // Forget what was shown: the next take_changes returns the whole raster.
  void forget() { shown_ = false; }

 private:
  bool shown_ = false;
  Mode mode_ = Mode::text;
  std::uint8_t columns_ = 0, rows_ = 0;
  std::array<std::uint8_t, screen_width * screen_height> pixels_{};
  Palette palette_{};
  std::array<TextCell, max_columns * text_rows> cells_{};
};

}  // namespace vespera
