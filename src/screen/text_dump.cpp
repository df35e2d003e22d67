/*
 * Turns the cells of a text screen into UTF-8 lines, with ANSI colors on request. The entry
 * function chooses the rows and how many cells of each count; the row helper trims, translates and
 * ends the line, asking for a color sequence only where the attribute changes.
 */
#include "screen/text_dump.hpp"

#include <array>

namespace vespera {
namespace {

// VGA color number to ANSI color number (VGA has blue at 1, ANSI at 4).
constexpr std::array<int, 8> ansi_of_vga = {0, 4, 2, 6, 1, 5, 3, 7};

void append_sgr(std::string& out, std::uint8_t attribute) {
  if (attribute == 0x07) {
    out += "\x1b[0m";
    return;
  }
  // Foregrounds 8-15 use the bright codes from 90: attribute 0x1E has fg 14 and bg 1, giving 93
  // and 44. The leading 0 drops earlier settings.
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  out += "\x1b[0;";
  out += std::to_string((fg >= 8 ? 90 : 30) + ansi_of_vga[fg & 7]);
  out += ';';
  out += std::to_string(40 + ansi_of_vga[bg]);
  out += 'm';
}

void append_row(std::string& out, const ScreenState& s, int row, int cells, bool ansi) {
  // Trailing blanks on black carry nothing visible.
  while (cells > 0) {
    const TextCell& c = s.cell(row, cells);
    if (!((c.character == 0x20 || c.character == 0) && (c.attribute & 0x70) == 0)) break;
    --cells;
  }
  std::uint8_t current = 0x07;
  char buffer[4];
  for (int column = 1; column <= cells; ++column) {
    const TextCell& c = s.cell(row, column);
    if (ansi && c.attribute != current) {
      append_sgr(out, c.attribute);
      current = c.attribute;
    }
    const char* end = append_utf8(cp437_unicode[c.character], buffer);
    out.append(buffer, static_cast<std::size_t>(end - buffer));
  }
  if (ansi && current != 0x07) out += "\x1b[0m";
  out += '\n';
}

}  // namespace

std::string text_screen_utf8(const ScreenState& s, bool ansi_colors) {
  std::string out;
  if (s.mode != Mode::text) return out;
  for (int row = 1; row < s.cursor_row; ++row) append_row(out, s, row, s.columns, ansi_colors);
  // Only cells left of the cursor count here; at column 1 there are none, and no empty line is
  // added.
  if (s.cursor_column > 1) append_row(out, s, s.cursor_row, s.cursor_column - 1, ansi_colors);
  return out;
}

}  // namespace vespera
