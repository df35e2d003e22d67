#pragma once
// The show's spine: fading captions, the Escape test, the quit path, the story scroll
// and the scene list.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "screen/cp437.hpp"
#include "sequence/machine.hpp"

namespace vespera {

// A run of palette indices, both ends included; the step is +1 or -1.
struct ColorRamp {
  std::int16_t first = 0;
  std::int16_t last = 0;

  constexpr int step() const { return last >= first ? 1 : -1; }
  constexpr int length() const { return (last - first) * step() + 1; }
  constexpr int at(int i) const { return first + i * step(); }
};

// The ramps of the show's fades: through the hues, and up or down the greys.
inline constexpr ColorRamp hue_in{32, 45};
inline constexpr ColorRamp bright_in{50, 33};
inline constexpr ColorRamp green_in{48, 63};
inline constexpr ColorRamp grey_in{16, 31};   // black to white
inline constexpr ColorRamp grey_out{32, 16};  // from the hues' start down to black
inline constexpr ColorRamp white_out{31, 16};

enum class ColorRule : std::uint8_t {
  step_color,    // c
  step_plus_16,  // c + 16
  mirror_47,     // 47 - c
};

constexpr int piece_color(ColorRule rule, int c) {
  switch (rule) {
    case ColorRule::step_color: return c;
    case ColorRule::step_plus_16: return c + 16;
    case ColorRule::mirror_47: return 47 - c;
  }
  return c;
}

enum class PollMode : std::uint8_t { per_redraw, per_color };

struct CellPos {
  std::int16_t row = 1;
  std::int16_t column = 1;
};

struct CaptionPiece {
  std::optional<CellPos> cell{};  // none: continue where the previous piece ended
  Caption text{};
  ColorRule color_rule = ColorRule::step_color;
  bool line_end = true;
};

// One fading caption of the show.
struct CaptionFade {
  static constexpr std::size_t max_pieces = 4;
  std::array<CaptionPiece, max_pieces> piece_slots{};
  std::uint8_t piece_count = 0;
  ColorRamp ramp{};
  std::uint8_t redraws = 2;
  PollMode poll = PollMode::per_redraw;
};

// A piece at a cell, and a piece that continues where the previous one ended.
constexpr CaptionPiece at(int row, int column, Caption text, ColorRule rule = ColorRule::step_color,
                          bool line_end = true) {
  return {CellPos{static_cast<std::int16_t>(row), static_cast<std::int16_t>(column)}, text, rule, line_end};
}
constexpr CaptionPiece then(Caption text, ColorRule rule, bool line_end) {
  return {std::nullopt, text, rule, line_end};
}

inline constexpr bool line_end = true;
inline constexpr bool no_line_end = false;

// A fade of several pieces.
constexpr CaptionFade fade_of(std::initializer_list<CaptionPiece> pieces, ColorRamp ramp, int redraws, PollMode poll) {
  CaptionFade f{};
  for (const CaptionPiece& p : pieces) f.piece_slots[f.piece_count++] = p;
  f.ramp = ramp;
  f.redraws = static_cast<std::uint8_t>(redraws);
  f.poll = poll;
  return f;
}

// The common fade: one caption at a cell, in the step color, with a line end.
constexpr CaptionFade fade(int row, int column, Caption text, ColorRamp ramp, int redraws, PollMode poll) {
  return fade_of({at(row, column, text)}, ramp, redraws, poll);
}

// Adds a further piece to a fade.
constexpr CaptionFade with_piece(CaptionFade f, const CaptionPiece& piece) {
  f.piece_slots[f.piece_count++] = piece;
  return f;
}

// A line of the story: it fades in at row 13 and is then lifted by scroll_story
// (scroll 0: the next scene follows with it in place).
struct StoryLine {
  CaptionFade fade;
  int scroll = 2;
};

void fade_caption(Machine& m, const CaptionFade& fade);
void tell_story(Machine& m, std::span<const StoryLine> lines);
void check_escape(Machine& m);
[[noreturn]] void quit_intro(Machine& m);
void scroll_story(Machine& m, int n);

// The show, scene by scene; ends in exit_program or quit_intro.
[[noreturn]] void run_intro(Machine& m);

// The show as every program plays it: the system's start-up, then the scenes, the ways
// out turned into an exit status by run_program (0, or 1 after an error report).
int run_show(Machine& m);

struct Scene {
  const char* name;
  void (*run)(Machine&);
};

// The scenes in the order of the show.
extern const std::array<Scene, 12> scene_list;

// The place of a scene in scene_list, by its name; nothing for no scene of the show.
std::optional<std::size_t> find_scene(std::string_view name);

// The color of row y of a color sweep.
int sweep_color(int y, int base);

// The scenes.
void start(Machine& m);
void opening_frame(Machine& m);
void presenter_and_title(Machine& m);
void story_one(Machine& m);
void party_screen(Machine& m);
void story_two(Machine& m);
void color_sweeps(Machine& m);
void first_tune(Machine& m);
void between_parts(Machine& m);
void lucky_star(Machine& m);
void logo_and_credits(Machine& m);
void greetings_and_farewell(Machine& m);

}  // namespace vespera
