// Scene 10: the turning star, outlined and filled in a color that runs up and down a
// ramp from yellow to red, with its trail left on the screen.
#include <cmath>

#include "sequence/intro.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

// The scene's reals are single precision, pi included: the float nearest 3.141593.
// Every float here, the loop counters among them, is part of the show's exact pixels:
// a corner that is one bit off can land a pixel over. Do not widen them to double or
// "simplify" the arithmetic below.
constexpr float p = 3.141593f;
constexpr float two_thirds = 0.6666667f;
constexpr float one_third = 0.33333334f;
constexpr float angle_step = 0.05f;
constexpr float fill_inset = 1.1f;

// Sine and cosine in extended precision, handed on in single precision: the angle is
// widened exactly, and only the results are rounded.
Point on_circle(float angle, float divisor = 1.0f) {
  const long double a = angle;
  return Point::reals(static_cast<float>(std::cos(a) / divisor), static_cast<float>(std::sin(a) / divisor));
}

constexpr CaptionFade sweet = fade(13, 12, "A¡N'T THaT SWeeT?"_cp, hue_in, 4, PollMode::per_redraw);

}  // namespace

void lucky_star(Machine& m) {
  Screen& s = m.screen;
  m.player.play_music(tunes::star_tune);
  s.set_world_window(-1.25f, -1.0f, 1.25f, 1.0f, true);
  s.clear_screen();
  // Entries 1-64 become a ramp from yellow (red 63, green 63) to red. The counter is
  // the script's single-precision I; it holds whole numbers only, so it is exact.
  for (float i = 1; i <= 255; i += 1) {
    const int q = static_cast<int>(std::nearbyint(i)) / 4;
    s.set_palette_entry(q + 1, 256 * (63 - q) + 63);
    check_escape(m);
  }
  std::int16_t t = 0, d = 1;
  s.move_cursor(11, 20);
  s.set_text_color(63);
  s.print_line("My"_cp);
  s.move_cursor(13, 16);
  s.set_text_color(32);
  s.print_line("LuCKy STaR!"_cp);
  // The angle is a float summed step by step, each sum rounded to single precision, up
  // to a limit rounded once: that gives the 503 frames and their exact angles. A double
  // counter, or the angle computed as frame x 0.05, moves corners by a pixel in some
  // frames.
  const float limit = 8 * p;
  for (float a = 0; a <= limit; a = a + angle_step) {
    if (t <= 1) d = 1;
    if (t >= 63) d = -1;
    t = static_cast<std::int16_t>(t + d);
    // The corners at A + k x 60 degrees, in the order of the two triangles. Each is
    // written in the script's order and grouping, rounded to single precision after
    // every operation: float arithmetic is not associative, so a tidier form (a + 4p/3,
    // a + 5p/3, ...) gives other last bits. The build forbids fused multiply-adds for
    // the same reason.
    float corner[6];
    corner[0] = a;
    corner[2] = two_thirds * p + a;
    corner[4] = (2 * p) * two_thirds + a;
    corner[1] = one_third * p + a;
    corner[3] = (two_thirds * p + a) + one_third * p;
    corner[5] = ((2 * p) * two_thirds + a) + one_third * p;
    for (const auto& [from, to] : {std::pair{0, 2}, {2, 4}, {4, 0}, {1, 3}, {3, 5}, {5, 1}}) {
      s.draw_line(on_circle(corner[from]), on_circle(corner[to]), t);
    }
    // Each point of the star is filled from just inside its tip.
    for (const int k : {0, 2, 4, 1, 3, 5}) s.fill_region(on_circle(corner[k], fill_inset), t, t);
    if (m.system.poll_key() == KeyString::byte(' ')) break;
  }
  // A fresh graphics screen: cleared, the default palette, no world window.
  s.set_text_mode(40, 25);
  s.set_graphics_mode();
  fade_caption(m, sweet);
}

}  // namespace vespera
