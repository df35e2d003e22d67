// The opening frame, the presenter and title, and the first story, on the pixels of the
// virtual host's screen.
#include <gtest/gtest.h>

#include <set>

#include "scene_checks.hpp"

namespace vespera {
namespace {

using test::cell_color;
using test::row_shows;
using test::title_polls;
using test::VirtualMachine;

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
