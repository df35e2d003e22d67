// Scenes 7-9: the seven color sweeps, the first tune, and the lines between the parts.
#include <array>
#include <cmath>

#include "sequence/intro.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

using enum PollMode;
using enum ColorRule;

// The two corners a sweep's fans cover: their anchors run along the top and bottom
// edges, and their lines reach to the left and right edges.
enum class Corners { top_left_and_bottom_right, bottom_left_and_top_right };
using enum Corners;

struct Sweep {
  Caption caption;
  Corners corners;
  int base;
};

constexpr std::array<Sweep, 7> sweeps = {{
    {"Boy!"_cp, top_left_and_bottom_right, 16},
    {"TH¡S"_cp, bottom_left_and_top_right, 32},
    {"SuRe"_cp, top_left_and_bottom_right, 48},
    {"LooKS"_cp, bottom_left_and_top_right, 56},
    {"N¡Ce"_cp, top_left_and_bottom_right, 72},
    {"(NoT!)"_cp, bottom_left_and_top_right, 96},
    {"(-≡-)"_cp, top_left_and_bottom_right, 16},
}};

constexpr CaptionFade end_of_part_one = fade_of({at(3, 2, "oLD STuFF RuLeZ!!!"_cp, step_color, line_end),
                                                 at(24, 21, "eND oF PaRT uNo!!!"_cp, step_color, no_line_end)},
                                                grey_in, 4, per_color);

// A line of the announcement: it fades in up the greys, four redraws and one poll a
// color, and is then lifted two rows unless told otherwise.
constexpr StoryLine announced(int row, int column, Caption text, int scroll = 2) {
  return {fade(row, column, text, grey_in, 4, per_color), scroll};
}

constexpr std::array<StoryLine, 4> announcement = {{
    announced(13, 12, "WeLL, WeLL, WeLL"_cp),
    announced(13, 13, "WHaT CaN ¡ Say?"_cp),
    announced(13, 6, "BuT Wa¡T! THeRe ¡S SoMe MoRe"_cp),
    announced(15, 6, "NeXT eFFeCT ¡S My LuCKy STaR!"_cp, 0),
}};

}  // namespace

// The color of row Y of a sweep: Y / 16 + base, rounded half to even.
int sweep_color(int y, int base) { return static_cast<int>(std::nearbyint(y / 16.0 + base)); }

void color_sweeps(Machine& m) {
  Screen& s = m.screen;
  m.system.pause_seconds(1);
  s.clear_screen();
  s.set_text_color(100);
  for (const Sweep& sweep : sweeps) {
    s.move_cursor(13, 18);
    s.print_line(sweep.caption);
    // Two fans from anchors that move along opposite edges.
    for (int x = 0; x <= 319; x += 29) {
      for (int y = 0; y <= 199; ++y) {
        const int color = sweep_color(y, sweep.base);
        if (sweep.corners == top_left_and_bottom_right) {
          s.draw_line(Point{0, y}, Point{x, 0}, color);
          s.draw_line(Point{319 - x, 199}, Point{319, 199 - y}, color);
        } else {
          s.draw_line(Point{x, 199}, Point{0, y}, color);
          s.draw_line(Point{319 - x, 0}, Point{319, 199 - y}, color);
        }
        check_escape(m);
      }
    }
  }
}

void first_tune(Machine& m) {
  m.player.play_music(tunes::first_tune);
  fade_caption(m, end_of_part_one);
}

void between_parts(Machine& m) {
  m.system.pause_seconds(2);
  m.screen.clear_screen();
  tell_story(m, announcement);
}

}  // namespace vespera
