// The party screen and the second story, on the pixels of the virtual host's screen.
#include <gtest/gtest.h>

#include "scene_checks.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

using test::row_shows;
using test::story_one_polls;
using test::VirtualMachine;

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
