// The figures, the logo and the credits, on the pixels of the virtual host's screen.
#include <gtest/gtest.h>

#include <set>

#include "scene_checks.hpp"

namespace vespera {
namespace {

using test::row_shows;
using test::run_with_escape_in;
using test::SceneRun;
using test::VirtualMachine;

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

}  // namespace
}  // namespace vespera
