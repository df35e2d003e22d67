#include "platform/screen_lines.hpp"

#include <algorithm>
#include <utility>

#include "screen/cp437.hpp"
#include "screen/font.hpp"

namespace vespera {
namespace {

constexpr std::uint8_t blank = 0x20;
constexpr int cell_size = 8;  // a graphics cell is 8x8 pixels

// The glyphs a graphics cell is read as: letters, digits, punctuation and symbols. The
// control pictures and the box and block glyphs are left out, since lines and fills
// make such shapes by chance (a filled cell is the full block).
constexpr bool text_glyph(int byte) {
  return (byte > 0x20 && byte < 0x7F) || (byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xFE);
}

// A letter or a digit: what makes a row a line of text, and a change of it news.
constexpr bool letter(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 0x80 && byte <= 0xA5);
}

// The 8x8 font's glyphs by their bits, eight rows in one number, sorted for a search;
// where two glyphs look the same, the lower byte.
struct GlyphShapes {
  std::array<std::pair<std::uint64_t, std::uint8_t>, 256> shapes{};
  std::size_t count = 0;

  GlyphShapes() {
    for (int byte = 0; byte < 256; ++byte) {
      if (!text_glyph(byte)) continue;
      std::uint64_t bits = 0;
      for (int y = 0; y < cell_size; ++y) bits = bits << 8 | font_8x8[static_cast<std::size_t>(byte * cell_size + y)];
      if (bits != 0) shapes[count++] = {bits, static_cast<std::uint8_t>(byte)};
    }
    // By bits, then by byte (std::sort, since a stable sort would take memory).
    std::sort(shapes.begin(), shapes.begin() + static_cast<std::ptrdiff_t>(count));
  }

  std::uint8_t byte_of(std::uint64_t bits) const {
    const auto end = shapes.begin() + static_cast<std::ptrdiff_t>(count);
    const auto it =
        std::lower_bound(shapes.begin(), end, bits, [](const auto& shape, std::uint64_t b) { return shape.first < b; });
    return it != end && it->first == bits ? it->second : blank;
  }
};

const GlyphShapes& glyph_shapes() {
  static const GlyphShapes shapes;
  return shapes;
}

// A graphics cell: a glyph in one color on the background (pixel value 0), and that
// color seen apart from the background; anything else reads as blank.
std::uint8_t read_graphics_cell(const ScreenState& s, int row, int column) {
  std::uint8_t color = 0;
  std::uint64_t bits = 0;
  for (int y = 0; y < cell_size; ++y) {
    const std::uint8_t* p =
        &s.pixels[static_cast<std::size_t>(((row - 1) * cell_size + y) * screen_width + (column - 1) * cell_size)];
    std::uint8_t line = 0;
    for (int x = 0; x < cell_size; ++x) {
      if (p[x] == 0) continue;
      if (color == 0) color = p[x];
      if (p[x] != color) return blank;
      line |= static_cast<std::uint8_t>(0x80 >> x);
    }
    bits = bits << 8 | line;
  }
  if (color == 0 || s.palette[color] == s.palette[0]) return blank;
  return glyph_shapes().byte_of(bits);
}

// A text cell: its character, unless it is a blank or its colors are the same.
std::uint8_t read_text_cell(const ScreenState& s, int row, int column) {
  const TextCell& cell = s.cell(row, column);
  if (cell.character == 0 || cell.character == 0xFF) return blank;
  if (standard_colors[cell.attribute & 0x0F] == standard_colors[(cell.attribute >> 4) & 0x07]) return blank;
  return cell.character;
}

bool has_letter(const ReadRow& r) { return std::any_of(r.cells.begin(), r.cells.begin() + r.columns, letter); }

// Does the row hold a letter or digit where the row it was before held another?
bool adds_letter(const ReadRow& now, const ReadRow& before) {
  if (now.columns != before.columns) return has_letter(now);
  for (std::size_t i = 0; i < now.columns; ++i) {
    if (letter(now.cells[i]) && now.cells[i] != before.cells[i]) return true;
  }
  return false;
}

char32_t character(std::uint8_t byte, Reading reading) {
  if (reading == Reading::as_letters) {
    if (byte == 0xAD) return U'i';
    if (byte == 0xF0) return U'e';
  }
  return cp437_unicode[byte];
}

}  // namespace

ReadRow read_row(const ScreenState& screen, int row) {
  ReadRow r;
  r.columns = screen.columns;
  for (int c = 1; c <= screen.columns; ++c) {
    r.cells[static_cast<std::size_t>(c - 1)] =
        screen.mode == Mode::graphics ? read_graphics_cell(screen, row, c) : read_text_cell(screen, row, c);
  }
  return r;
}

std::span<const ShownLine> ScreenLines::look(const ScreenState& screen, ClockUnits now) {
  return take(screen, now, false);
}

std::span<const ShownLine> ScreenLines::finish(const ScreenState& screen) { return take(screen, 0, true); }

void ScreenLines::clear() {
  current_ = {};
  since_ = {};
  settled_ = {};
  known_count_ = 0;
  out_count_ = 0;
}

bool ScreenLines::on_screen(const ReadRow& read) const {
  const auto end = known_.begin() + static_cast<std::ptrdiff_t>(known_count_);
  return std::find(known_.begin(), end, read) != end;
}

void ScreenLines::say(int row, const ReadRow& read) {
  const std::uint8_t* first = read.cells.data();
  const std::uint8_t* last = first + read.columns;
  while (first < last && *first == blank) ++first;
  while (last > first && last[-1] == blank) --last;
  ShownLine& line = out_[out_count_++];
  line.row = row;
  char* end = line.utf8.data();
  for (const std::uint8_t* p = first; p < last; ++p) end = append_utf8(character(*p, reading_), end);
  line.size = static_cast<std::uint8_t>(end - line.utf8.data());
}

std::span<const ShownLine> ScreenLines::take(const ScreenState& screen, ClockUnits now, bool settled_now) {
  out_count_ = 0;
  std::array<ReadRow, text_rows> reads;
  for (int row = 1; row <= text_rows; ++row) {
    const auto i = static_cast<std::size_t>(row - 1);
    reads[i] = row <= screen.rows ? read_row(screen, row) : ReadRow{};
    if (reads[i] != current_[i]) {
      current_[i] = reads[i];
      since_[i] = now;
      if (!settled_now) continue;
    }
    // Time that went back (a step to an earlier scene) starts the row's wait again.
    if (now < since_[i]) since_[i] = now;
    if (!settled_now && now - since_[i] < settle_time) continue;
    if (current_[i] == settled_[i]) continue;
    // A text already settled elsewhere on the screen has moved there (a scroll) or
    // repeats (a wall of one word): no news.
    if (!on_screen(current_[i])) {
      if (adds_letter(current_[i], settled_[i])) say(row, current_[i]);
      known_[known_count_++] = current_[i];
    }
    settled_[i] = current_[i];
  }
  // What went off the screen is news again when it comes back.
  const auto kept =
      std::remove_if(known_.begin(), known_.begin() + static_cast<std::ptrdiff_t>(known_count_),
                     [&](const ReadRow& r) { return std::find(reads.begin(), reads.end(), r) == reads.end(); });
  known_count_ = static_cast<std::size_t>(kept - known_.begin());
  return {out_.data(), out_count_};
}

}  // namespace vespera
