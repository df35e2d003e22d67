#pragma once
// The show's screen as lines of text, for those who cannot see it: each line the screen
// shows, once, when it has appeared whole. Read from the screen itself, as a viewer
// would read it: the text screen's cells, and in the graphics mode each 8x8 cell that
// holds a glyph of the font in one visible color on the background. Pure: the window
// and the page look at the screen when they show it and pass on what comes out.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/pace.hpp"
#include "screen/screen.hpp"

namespace vespera {

// One row of the screen as read: a CP437 byte for each cell, blank where no glyph shows.
struct ReadRow {
  std::uint8_t columns = 0;
  std::array<std::uint8_t, max_columns> cells{};
  friend bool operator==(const ReadRow&, const ReadRow&) = default;
};

// A line that has appeared, in UTF-8, without the blanks around it.
struct ShownLine {
  int row = 0;  // 1-25, where it appeared
  std::uint8_t size = 0;
  std::array<char, max_columns * 3> utf8{};
  std::string_view text() const { return {utf8.data(), size}; }
};

// How a line's glyphs become characters: as drawn, or with the two glyphs the show uses
// as letters (0xAD "¡" for I, 0xF0 "≡" for E) read as the lowercase letters they stand
// for, which a screen reader speaks as words.
enum class Reading : std::uint8_t { as_drawn, as_letters };

class ScreenLines {
 public:
  // A row is whole once it has stood unchanged this long in show time at the show's own
  // pace: a print changes its row every glyph (0.65 ms of the show's work), and every
  // caption of the show stands for 200 ms or more.
  static constexpr ClockUnits settle_time = units_from_ns(30'000'000);

  explicit ScreenLines(Reading reading = Reading::as_drawn) : reading_(reading) {}

  // A look at the screen at show time now, at the show's own pace (at a speed factor F,
  // F times the clock's time), about once a frame: the lines that have
  // appeared since the last look, top to bottom. A line appears when a row has settled
  // on a text with a letter or digit that was not in the row before, and that text is
  // not already on the screen (a story line lifted by a scroll, a wall of one word).
  // Valid until the next call. Allocates nothing.
  std::span<const ShownLine> look(const ScreenState& screen, ClockUnits now);
  // The screen is final (the show's end): every row counts as settled now.
  std::span<const ShownLine> finish(const ScreenState& screen);
  // Forget everything seen: the next look starts afresh.
  void clear();

 private:
  std::span<const ShownLine> take(const ScreenState& screen, ClockUnits now, bool settled_now);
  void say(int row, const ReadRow& read);
  bool on_screen(const ReadRow& read) const;

  Reading reading_;
  std::array<ReadRow, text_rows> current_{};   // each row as the last look read it
  std::array<ClockUnits, text_rows> since_{};  // when it began to read so
  std::array<ReadRow, text_rows> settled_{};   // each row as it last settled
  // The rows' texts that settled and are still on the screen.
  std::array<ReadRow, 2 * text_rows> known_{};
  std::size_t known_count_ = 0;
  std::array<ShownLine, text_rows> out_{};
  std::size_t out_count_ = 0;
};

// The screen's rows as read, for the screen's own grid (40 or 80 cells a row).
ReadRow read_row(const ScreenState& screen, int row);

}  // namespace vespera
