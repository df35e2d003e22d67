#pragma once
// The display's one state record, ScreenState, and what it is made of: the mode and
// grid, the pixels, the palette, the glyph cells, the cursor, the last point and the
// world window. The ports carry it to the hosts (host.hpp), so it sits below them;
// the Screen's services that change it are above, in screen.hpp.
#include <array>
#include <cstdint>

#include "screen/palette.hpp"

namespace vespera {

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int max_columns = 80;
inline constexpr int text_rows = 25;

enum class Mode : std::uint8_t { graphics, text };

struct TextCell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

struct PixelPoint {
  std::int16_t x = 0, y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// Real-valued world coordinates scaled onto the whole screen.
struct WorldWindow {
  bool in_force = false;
  bool y_down = false;  // world y grows downward, like pixel y
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  double x_scale = 0, y_scale = 0;  // pixels per world unit: 319 and 199 over the extents
  float last_x = 0, last_y = 0;     // the world twin of last_point
};

// One entry of the fill queue: a run of a row, and the way the scan goes from it.
// The text screen the program started on, which restore_display returns to. There is
// no console to find another mode or cursor shape on: it is always a text grid.
struct StartState {
  std::uint8_t columns = 80;
  std::uint8_t rows = text_rows;
};

// The display's one state record.
struct ScreenState {
  Mode mode = Mode::text;
  std::uint8_t columns = 80;
  std::uint8_t rows = text_rows;
  std::array<std::uint8_t, screen_width * screen_height> pixels{};
  Palette palette = default_palette;
  std::array<TextCell, max_columns * text_rows> cells{};
  std::uint8_t cursor_row = 1;
  std::uint8_t cursor_column = 1;
  std::uint8_t text_color = 15;
  std::uint8_t text_attribute = 0x07;
  std::uint8_t background_color = 0;
  bool cursor_visible = true;
  StartState start_state{};
  PixelPoint last_point{160, 100};
  WorldWindow window{};

  std::uint8_t& pixel(int x, int y) { return pixels[static_cast<std::size_t>(y * screen_width + x)]; }
  std::uint8_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y * screen_width + x)]; }
  TextCell& cell(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)]; }
  const TextCell& cell(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
  }
};

}  // namespace vespera
