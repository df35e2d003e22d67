// The scenes of the show, checked on the pixels of the virtual host's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "build_settings.hpp"
#include "helpers.hpp"
#include "screen/font.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

using test::cell_color;
using test::VirtualMachine;

// Does the cell hold exactly this glyph in this color?
bool cell_shows(const ScreenState& s, int row, int column, std::uint8_t byte, int color) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool set = (font_8x8[byte * 8 + y] & (0x80 >> x)) != 0;
      if (s.pixel((column - 1) * 8 + x, (row - 1) * 8 + y) != (set ? color : 0)) return false;
    }
  return true;
}

bool row_shows(const ScreenState& s, int row, int column, Caption text, int color) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!cell_shows(s, row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), color)) return false;
  }
  return true;
}

// Polls of the title fades: six fade-ins of 14 colors, six fade-outs of 17, 2 redraws.
constexpr std::uint64_t title_polls = 6 * (14 + 17) * 2;

TEST(OpeningFrame, TwoFansOfDiagonalsInColorsThirtyTwoToSeventyTwo) {
  VirtualMachine vm;
  ScreenState s{};
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, "opening_frame");
    s = m.screen.state;
  });
  std::set<int> colors;
  for (const std::uint8_t p : s.pixels) {
    if (p != 0) colors.insert(p);
  }
  EXPECT_EQ(colors.size(), 41u);
  EXPECT_EQ(*colors.begin(), 32);
  EXPECT_EQ(*colors.rbegin(), 72);
  for (int i = 32; i <= 72; ++i) {
    // Both diagonals of the rectangle (I, I)-(319 - I, 199 - I) end at its corners...
    EXPECT_EQ(s.pixel(i, i), i);
    EXPECT_EQ(s.pixel(319 - i, 199 - i), i);
    EXPECT_EQ(s.pixel(i, 199 - i), i);
    EXPECT_EQ(s.pixel(319 - i, i), i);
  }
  // ... and pass through the middle of the screen, where the last ones lie on top.
  EXPECT_EQ(s.pixel(159, 99), 72);
  EXPECT_EQ(s.pixel(160, 100), 72);
  EXPECT_EQ(vm.m.system.poll_count, 0u) << "the frame polls no key";
}

TEST(PresenterAndTitle, TheHandleReplacesThePlaceholderInTheSameCells) {
  VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  shots.wanted = {{28, {}}, {29, {}}, {62, {}}, {title_polls, {}}};
  vm.m.system.poll_observer = &shots;
  vm.run([](Machine& m) { test::run_scenes_until(m, "presenter_and_title"); });
  EXPECT_EQ(vm.m.system.poll_count, title_polls);

  const ScreenState& in = shots.wanted[28];  // the fade-in's last redraw, color 45
  EXPECT_TRUE(row_shows(in, 13, 6, "¿?¿¿¿?¿?¿? ¡S PRouD To PReSeNT:"_cp, 45));
  const ScreenState& out = shots.wanted[29];  // the fade-out's first redraw, back at color 32
  EXPECT_TRUE(row_shows(out, 13, 6, "MoRaVeLuNe ¡S PRouD To PReSeNT:"_cp, 32));
  EXPECT_TRUE(row_shows(out, 14, 12, "····"_cp, 32)) << "the dots sit under columns 12-15";
  EXPECT_EQ(cell_color(out, 14, 11), 0) << "a blank";
  const ScreenState& black = shots.wanted[62];  // the fade-out's end: black, index 16
  EXPECT_TRUE(row_shows(black, 13, 6, "MoRaVeLuNe ¡S PRouD To PReSeNT:"_cp, 16));

  const ScreenState& title = shots.wanted[title_polls];
  EXPECT_TRUE(row_shows(title, 13, 15, "'1ST VeSPeRa'"_cp, 16));
  EXPECT_TRUE(row_shows(title, 14, 16, "···"_cp, 16));
  EXPECT_TRUE(row_shows(title, 14, 20, "·······"_cp, 16));
}

TEST(StoryOne, PiecesColorsAndScrolling) {
  VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  // Story fades 1-6 poll 32 times each; fade 7 ends at the 32nd poll after them.
  const std::uint64_t fade7_mid = title_polls + 6 * 32 + 8, fade7_end = title_polls + 7 * 32;
  shots.wanted = {{fade7_mid, {}}, {fade7_end, {}}};
  vm.m.system.poll_observer = &shots;
  ScreenState s{};
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, "story_one");
    s = m.screen.state;
  });
  EXPECT_EQ(vm.m.system.poll_count, title_polls + 10 * 32);

  // Fade 7: columns 3-27, 28-34 and 35, in c, c + 16 and c.
  const ScreenState& mid = shots.wanted[fade7_mid];  // the second redraw of color step 4: c = 19
  EXPECT_TRUE(row_shows(mid, 13, 3, "(aND To K¡LL SoMeBoDy ¡N "_cp, 19));
  EXPECT_TRUE(row_shows(mid, 13, 28, "DooM ]["_cp, 35));
  EXPECT_TRUE(row_shows(mid, 13, 35, ")"_cp, 19));
  const ScreenState& end = shots.wanted[fade7_end];
  EXPECT_TRUE(row_shows(end, 13, 28, "DooM ]["_cp, 47));
  EXPECT_TRUE(row_shows(end, 13, 35, ")"_cp, 31));

  // At the end: "CaLLeD:" white at row 13 from column 16, nothing scrolled after it;
  // the line before it two rows up in color 63, the one before that two further up.
  EXPECT_TRUE(row_shows(s, 13, 16, "CaLLeD:"_cp, 31));
  EXPECT_TRUE(row_shows(s, 11, 13, "ULT¡MATE PaRTy"_cp, 63));
  EXPECT_TRUE(row_shows(s, 9, 11, "So SHe WeNT To THe"_cp, 31));
  EXPECT_TRUE(row_shows(s, 7, 3, "(aND To K¡LL SoMeBoDy ¡N "_cp, 31));
  EXPECT_EQ(s.cursor_row, 14);
}

TEST(Opening, EscapeDuringTheFrameIsSeenByTheFirstPollOfTheTitle) {
  VirtualMachine vm;
  vm.vh.press_at(0.0, test::key_escape);
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  shots.wanted = {{1, {}}};
  vm.m.system.poll_observer = &shots;
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.status, 0);
  EXPECT_EQ(vm.m.system.poll_count, 1u);
  const ScreenState& first = shots.wanted[1];
  EXPECT_EQ(first.pixel(32, 32), 32) << "the frame was drawn in full";
  EXPECT_EQ(first.pixel(72, 72), 72);
  EXPECT_TRUE(row_shows(first, 13, 6, "¿?¿¿¿?¿?¿? ¡S PRouD To PReSeNT:"_cp, 32));
  EXPECT_EQ(vm.vh.final_text(), "\nQu¡TTeR!!!\n\n");
}

TEST(Opening, EscapeAtAnyPollOfTheseScenesQuits) {
  for (const std::uint64_t n : {2u, 100u, 372u, 373u, 500u, 692u}) {
    VirtualMachine vm;
    struct PressAt : PollObserver {
      std::uint64_t n = 0;
      VirtualHost* vh = nullptr;
      void before_poll(std::uint64_t k) override {
        if (k == n) vh->press({vh->now(), test::key_escape, {}});
      }
      void after_poll(std::uint64_t, const KeyString&) override {}
    } press;
    press.n = n;
    press.vh = &vm.vh;
    vm.m.system.poll_observer = &press;
    vm.run([](Machine& m) { run_intro(m); });
    EXPECT_EQ(vm.m.system.poll_count, n);
    EXPECT_EQ(vm.status, 0);
    EXPECT_EQ(vm.vh.final_text(), "\nQu¡TTeR!!!\n\n") << n;
  }
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

constexpr std::uint64_t story_one_polls = 62 * 6 + 10 * 32;  // 692: the polls before the party screen

TEST(PartyScreen, WallFigureRemarkAndScrollOut) {
  VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  shots.wanted = {{story_one_polls + 120, {}}, {story_one_polls + 121, {}}};
  vm.m.system.poll_observer = &shots;
  ScreenState end{};
  double jingle_done = 0;
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, "story_one");
    const double t0 = vm.vh.seconds();
    m.player.play_music(tunes::jingle);
    jingle_done = vm.vh.seconds() - t0;
    m.screen.move_cursor(13, 16);  // back to where story_one left things; the scene proper follows
    party_screen(m);
    end = m.screen.state;
  });
  EXPECT_NEAR(jingle_done, 1.40, 0.01);
  // The last poll of the wall comes before its last word.
  const ScreenState& wall = shots.wanted[story_one_polls + 120];
  EXPECT_TRUE(row_shows(wall, 1, 1, "VORTEXA "_cp, 34));
  EXPECT_TRUE(row_shows(wall, 24, 25, "VORTEXA "_cp, 152));
  EXPECT_FALSE(row_shows(wall, 24, 33, "VORTEXA "_cp, 153));
  // After the first line of the scroll-out everything stands one row higher.
  const ScreenState& up = shots.wanted[story_one_polls + 121];
  EXPECT_TRUE(row_shows(up, 1, 1, "VORTEXA "_cp, 39));
  EXPECT_TRUE(row_shows(up, 9, 11, "*********"_cp, 32));
  EXPECT_TRUE(row_shows(up, 10, 19, "*"_cp, 33));
  EXPECT_TRUE(row_shows(up, 10, 20, "T"_cp, 34 + 5 * 10 + 2)) << "column 20 keeps the wall's cell";
  EXPECT_TRUE(row_shows(up, 15, 21, "*********"_cp, 38));
  EXPECT_TRUE(row_shows(up, 20, 6, "(TH¡S ReM¡NDS Me oF a C=64...)"_cp, 2));
  EXPECT_TRUE(row_shows(up, 20, 36, "TEXA "_cp, 34 + 5 * 20 + 4)) << "the rest of row 21 stays";
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(end.pixel(x, y), 0) << "the scroll-out empties rows 1-24";
  EXPECT_EQ(end.cursor_row, 24);
  EXPECT_EQ(end.cursor_column, 1);
}

TEST(PartyScreen, EscapeDuringTheJingleQuitsBeforeTheFirstWord) {
  VirtualMachine vm;
  vm.vh.press_at(10.5, test::key_escape);
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  shots.wanted = {{story_one_polls + 1, {}}};
  vm.m.system.poll_observer = &shots;
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.m.system.poll_count, story_one_polls + 1);
  EXPECT_FALSE(row_shows(shots.wanted[story_one_polls + 1], 1, 1, "VORTEXA "_cp, 34));
  EXPECT_EQ(vm.vh.final_text(), "\nQu¡TTeR!!!\n\n");
}

TEST(StoryTwo, TheHiddenWordRunsTheOtherWay) {
  VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  // Party screen: 120 + 25 polls; story fades of 16 colors x 4 redraws.
  const std::uint64_t before = story_one_polls + 145 + 4 * 64;
  shots.wanted = {{before + 1, {}}, {before + 64, {}}};
  vm.m.system.poll_observer = &shots;
  ScreenState end{};
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, "story_two");
    end = m.screen.state;
  });
  const ScreenState& first = shots.wanted[before + 1];
  EXPECT_TRUE(row_shows(first, 13, 6, "To eNTeR"_cp, 16));
  EXPECT_TRUE(row_shows(first, 13, 14, " H¡DDen "_cp, 31));
  EXPECT_TRUE(row_shows(first, 13, 22, "MoDe, PReSS:"_cp, 16));
  EXPECT_EQ(first.cursor_column, 34);
  const ScreenState& last = shots.wanted[before + 64];
  EXPECT_TRUE(row_shows(last, 13, 6, "To eNTeR"_cp, 31));
  EXPECT_TRUE(row_shows(last, 13, 14, " H¡DDen "_cp, 16));
  // The end: the last line at row 13, the 40-character line four rows up.
  EXPECT_TRUE(row_shows(end, 13, 3, "(¡ BeT You'Re NoT SuRPR¡ZeD... :))"_cp, 31));
  EXPECT_TRUE(row_shows(end, 9, 1, "(oR MayBe JuST: 'My F¡RST KuMBoL ¡NTRo')"_cp, 31));
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// The sweeps, each seen after its last line pair: the rows of its 13 colors along the
// edges where the last of its lines end, and that last pair on top of everything.
TEST(ColorSweeps, EachEndsInItsColorBandsWithItsLastLinesOnTop) {
  constexpr std::uint64_t before_sweeps = story_one_polls + 145 + 960;  // the party screen, the second story
  constexpr std::uint64_t pairs_per_sweep = 12 * 200;
  struct Sweep {
    bool shape_a;
    int base;
  };
  const Sweep sweeps[] = {{true, 16}, {false, 32}, {true, 48}, {false, 56}, {true, 72}, {false, 96}, {true, 16}};
  // The color of row Y is Y / 16 + base rounded half to even: these rows, then base + 0 to 12.
  struct Band {
    int first_row, last_row;
  };
  const Band bands[] = {{0, 8},     {9, 23},    {24, 40},   {41, 55},   {56, 72},   {73, 87},  {88, 104},
                        {105, 119}, {120, 136}, {137, 151}, {152, 168}, {169, 183}, {184, 199}};
  VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  for (std::uint64_t k = 1; k <= 7; ++k) shots.wanted[before_sweeps + k * pairs_per_sweep] = {};
  vm.m.system.poll_observer = &shots;
  vm.run([&](Machine& m) { test::run_scenes_until(m, "color_sweeps"); });
  ASSERT_EQ(vm.m.system.poll_count, before_sweeps + 7 * pairs_per_sweep);
  for (std::uint64_t k = 1; k <= 7; ++k) {
    const Sweep& sweep = sweeps[k - 1];
    const ScreenState& s = shots.wanted[before_sweeps + k * pairs_per_sweep];
    // The last X is 319: shape A's lines end at (0, Y) and (319, 199 - Y), shape B's
    // start from the opposite corners and end there too.
    for (int band = 0; band < 13; ++band) {
      for (int y = std::max(bands[band].first_row, 1); y <= std::min(bands[band].last_row, 198); ++y) {
        ASSERT_EQ(s.pixel(0, y), sweep.base + band) << "sweep " << k << ", left edge, row " << y;
        ASSERT_EQ(s.pixel(319, 199 - y), sweep.base + band) << "sweep " << k << ", right edge, row " << 199 - y;
      }
    }
    // The last pair, Y = 199: shape A draws the diagonal from (0, 199) to (319, 0) twice,
    // shape B the bottom and the top row.
    Screen last = test::graphics_screen();
    if (sweep.shape_a) {
      last.draw_line(Point{0, 199}, Point{319, 0}, 1);
    } else {
      last.draw_line(Point{319, 199}, Point{0, 199}, 1);
      last.draw_line(Point{0, 0}, Point{319, 0}, 1);
    }
    int on_top = 0;
    for (std::size_t i = 0; i < s.pixels.size(); ++i) {
      if (last.state.pixels[i] != 0) {
        ++on_top;
        ASSERT_EQ(s.pixels[i], sweep.base + 12) << "sweep " << k << ", pixel " << i % 320 << "," << i / 320;
      }
    }
    EXPECT_EQ(on_top, sweep.shape_a ? 320 : 640) << "sweep " << k;
  }
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// Polls before the star scene: the title and first story (692), the party screen (145),
// the second story (960), the sweeps (16,800), the first tune's fade (16) and the four
// lines between the parts (64).
constexpr std::uint64_t before_star = 692 + 145 + 960 + 16800 + 16 + 64;
constexpr std::uint64_t first_frame = before_star + 255 + 1;

struct StarRun {
  std::uint64_t scene_polls = 0;
  ScreenState last_frame{};
  ScreenState after{};
};

StarRun run_star(std::vector<std::pair<std::uint64_t, PhysicalKey>> keys, std::uint64_t last_frame_poll) {
  VirtualMachine vm;
  struct Observer : test::PollSnapshots {
    std::vector<std::pair<std::uint64_t, PhysicalKey>> keys;
    VirtualHost* vh = nullptr;
    void before_poll(std::uint64_t n) override {
      for (const auto& [at, key] : keys) {
        if (at == n) vh->press({vh->now(), key, {}});
      }
    }
  } observer;
  observer.keys = std::move(keys);
  observer.vh = &vm.vh;
  observer.screen = &vm.screen();
  observer.wanted = {{last_frame_poll, {}}};
  vm.m.system.poll_observer = &observer;
  StarRun run;
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, "between_parts");
    const auto polls = m.system.poll_count;
    lucky_star(m);
    run.scene_polls = m.system.poll_count - polls;
    run.after = m.screen.state;
  });
  run.last_frame = observer.wanted[last_frame_poll];
  return run;
}

TEST(LuckyStar, FiveHundredAndThreeFramesInTheRampsColors) {
  const StarRun run = run_star({}, first_frame + 502);
  EXPECT_EQ(run.scene_polls, 255u + 503u + 14u * 4u);
  const ScreenState& s = run.last_frame;
  for (int k = 1; k <= 64; ++k) EXPECT_EQ(s.palette[k], (Rgb{63, static_cast<std::uint8_t>(64 - k), 0})) << k;
  std::set<int> colors;
  for (const std::uint8_t p : s.pixels) colors.insert(p);
  EXPECT_EQ(colors.count(64), 0u) << "entry 64 is set but never drawn";
  for (const int c : colors) EXPECT_TRUE(c >= 0 && c <= 63) << c;
  EXPECT_GT(colors.size(), 50u) << "the trail keeps earlier frames' colors";
  // The captions stay readable inside the inner hexagon.
  EXPECT_TRUE(row_shows(s, 11, 20, "My"_cp, 63));
  EXPECT_TRUE(row_shows(s, 13, 16, "LuCKy STaR!"_cp, 32));
  EXPECT_EQ(s.pixel(0, 0), 0) << "outside the circle nothing is drawn";
  EXPECT_NE(s.pixel(287, 100), 0) << "the star reaches the unit circle";
  // Afterwards: the ordinary screen again, and the question.
  EXPECT_EQ(run.after.palette, default_palette);
  EXPECT_FALSE(run.after.window.in_force);
  EXPECT_TRUE(row_shows(run.after, 13, 12, "A¡N'T THaT SWeeT?"_cp, 45));
  EXPECT_EQ(run.after.pixel(287, 100), 0);
}

TEST(LuckyStar, SpaceEndsTheStarOnlyWhenTheStarReadsIt) {
  EXPECT_EQ(run_star({{first_frame, test::key_space}}, first_frame).scene_polls, 255u + 1u + 56u)
      << "space on the first frame: one frame";
  EXPECT_EQ(run_star({{before_star + 10, test::key_space}}, first_frame).scene_polls, 255u + 503u + 56u)
      << "a space during the palette ramp is consumed there";
  // Escape during the star is consumed and ignored; the next one quits in the fade.
  VirtualMachine vm;
  struct Presses : PollObserver {
    VirtualHost* vh = nullptr;
    void before_poll(std::uint64_t n) override {
      if (n == first_frame + 100 || n == first_frame + 503) vh->press({vh->now(), test::key_escape, {}});
    }
    void after_poll(std::uint64_t, const KeyString&) override {}
  } presses;
  presses.vh = &vm.vh;
  vm.m.system.poll_observer = &presses;
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.vh.final_text(), "\nQu¡TTeR!!!\n\n");
  EXPECT_EQ(vm.m.system.poll_count, first_frame + 503) << "quit at the fade's first redraw";
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// Runs the show with a key pressed just before one poll counted from a scene's start.
struct SceneRun {
  std::uint64_t scene_first_poll = 0;
  ScreenState at_poll{};
  int status = -1;
  std::string final_text;
  std::uint64_t polls = 0;
};

SceneRun run_with_escape_in(const char* scene, double seconds_after_start) {
  VirtualMachine vm;
  struct Observer : SceneObserver, PollObserver {
    const char* scene = nullptr;
    double delay = 0;
    VirtualHost* vh = nullptr;
    SceneRun* run = nullptr;
    ScreenState* screen = nullptr;
    Machine* m = nullptr;
    void scene_started(const char* name) override {
      if (std::string(name) != scene) return;
      run->scene_first_poll = m->system.poll_count + 1;
      vh->press({vh->now() + static_cast<ClockUnits>(delay * units_per_second), test::key_escape, {}});
    }
    void scene_ended(const char*) override {}
    void before_poll(std::uint64_t) override {}
    void after_poll(std::uint64_t n, const KeyString&) override {
      if (n == run->scene_first_poll) run->at_poll = *screen;
    }
  } observer;
  SceneRun run;
  observer.scene = scene;
  observer.delay = seconds_after_start;
  observer.vh = &vm.vh;
  observer.run = &run;
  observer.screen = &vm.screen();
  observer.m = &vm.m;
  vm.m.observer = &observer;
  vm.m.system.poll_observer = &observer;
  run.status = vm.run([](Machine& m) { run_intro(m); });
  run.final_text = vm.vh.final_text();
  run.polls = vm.m.system.poll_count;
  return run;
}

TEST(LogoAndCredits, FiguresLogoAndBlackCredits) {
  VirtualMachine vm;
  ScreenState s{};
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, "logo_and_credits");
    s = m.screen.state;
  });
  EXPECT_EQ(s.palette, default_palette);
  // The figure loop's last, white lines in the middle figure.
  for (const auto& [x, y] : {std::pair{104, 155}, {184, 141}, {151, 183}, {137, 116}}) {
    EXPECT_EQ(s.pixel(x, y), 31) << x << "," << y;
  }
  EXPECT_EQ(s.pixel(4, 140), 16) << "the left figure's first line is black";
  // The logo: line 2 starts where line 1 does; line 12 ends where line 1 does.
  EXPECT_EQ(s.pixel(10, 10), 33);
  EXPECT_EQ(s.pixel(13, 53), 43);
  EXPECT_EQ(s.pixel(290, 10), 80) << "the E's last line";
  std::set<int> logo_colors;
  for (int y = 0; y < 56; ++y)
    for (int x = 0; x < 320; ++x)
      if (s.pixel(x, y) != 0) logo_colors.insert(s.pixel(x, y));
  EXPECT_EQ(logo_colors.size(), 49u);
  // After the last fade every credit is black: rows 13 and 14 show nothing.
  for (int y = 96; y < 112; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_TRUE(s.pixel(x, y) == 0 || s.pixel(x, y) == 16) << x << "," << y;
}

TEST(LogoAndCredits, EscapeDuringTheDrawingIsSeenAtTheFirstCredit) {
  const SceneRun run = run_with_escape_in("logo_and_credits", 0.5);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.polls, run.scene_first_poll);
  EXPECT_EQ(run.at_poll.pixel(290, 10), 80) << "the whole logo was drawn first";
  EXPECT_TRUE(row_shows(run.at_poll, 13, 16, "CReD¡TS:"_cp, 32));
  EXPECT_EQ(run.final_text, "\nQu¡TTeR!!!\n\n");
}

TEST(GreetingsAndFarewell, TheShowEndsOnTheFarewellScreen) {
  VirtualMachine vm;
  ScreenState before_text{};
  vm.vh.on_mode = [&](ClockUnits, const ScreenState& s) {
    if (s.mode == Mode::text && s.columns == 80) return;
    before_text = s;
  };
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.status, 0);
  EXPECT_EQ(vm.vh.final_text(), "\nBye!!!          HoPe you eNJoyeD ¡T!!!\n\nFoR THe LaTeST SCeNe ReLaTeD STuFF:\n\n" +
                                    std::string(35, ' ') +
                                    "VeLVeTy HaRBouRS : " + std::string(build::board_phone_number) + "\n\n");
  const ScreenState& s = vm.screen();
  EXPECT_EQ(s.cursor_row, 8);
  EXPECT_EQ(s.cell(2, 1).attribute, 0x01) << "blue";
  EXPECT_EQ(s.cell(4, 1).attribute, 0x03) << "cyan";
  EXPECT_EQ(s.cell(6, 36).character, 'V') << "the board line starts in column 36";
  EXPECT_FALSE(vm.vh.speaker_on());
  EXPECT_GE(vm.vh.seconds(), 90.0);
  EXPECT_LE(vm.vh.seconds(), 180.0) << "the whole show takes 1.5 to 3 minutes";
}

TEST(GreetingsAndFarewell, EscapeDuringTheClosingLinesQuitsAtTheFirstGreeting) {
  const SceneRun run = run_with_escape_in("greetings_and_farewell", 0.0);
  EXPECT_EQ(run.polls, run.scene_first_poll);
  EXPECT_TRUE(row_shows(run.at_poll, 13, 12, "Qu¡CK GReeT¡NGS:"_cp, 31));
  EXPECT_EQ(cell_color(run.at_poll, 10, 7), 0) << "the closing lines were erased";
  EXPECT_EQ(run.final_text, "\nQu¡TTeR!!!\n\n");
}

TEST(GreetingsAndFarewell, NoKeyIsPolledAfterTheLastGreeting) {
  // An Escape in the last pause: nothing polls it, the farewell comes all the same.
  const SceneRun last = run_with_escape_in("greetings_and_farewell", 13.9);
  EXPECT_EQ(last.status, 0);
  EXPECT_NE(last.final_text.find("Bye!!!"), std::string::npos) << last.polls - last.scene_first_poll;
}

}  // namespace
}  // namespace vespera
