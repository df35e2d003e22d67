// The palette entries of the graphics mode, set one at a time or all back to the default.
#include <string>

#include "base/error.hpp"
#include "base/pace.hpp"
#include "screen/screen.hpp"

namespace vespera {

void Screen::set_palette_entry(int index, std::int32_t value) {
  if (value == -1) return;
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
  if ((v >> 24) != 0 || r > 63 || g > 63 || b > 63) {
    raise_error(ErrorNumber::illegal_function_call, "set_palette_entry: value " + std::to_string(value));
  }
  state.palette[static_cast<std::uint8_t>(index & 0xFF)] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                            static_cast<std::uint8_t>(b)};
  charge(cost::palette_entry);
}

void Screen::reset_palette() {
  state.palette = default_palette;
  charge(256 * cost::palette_entry);
}

}  // namespace vespera
