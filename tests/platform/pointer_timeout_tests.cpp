// The pointer over the picture: shown in a window while it moves and two seconds after,
// never in fullscreen.
#include <gtest/gtest.h>

#include "platform/pointer_timeout.hpp"

namespace vespera {
namespace {

TEST(PointerTimeout, ShownInAWindowUntilStillForTwoSecondsNeverFullscreen) {
  constexpr std::int64_t s = 1'000'000'000;
  PointerTimeout p;
  EXPECT_FALSE(p.shown(0, false)) << "before the window opened";
  p.moved(10 * s);
  const struct {
    std::int64_t at;
    bool fullscreen;
    bool shown;
  } cases[] = {
      {10 * s, false, true}, {12 * s - 1, false, true}, {12 * s, false, false},  // two seconds still
      {10 * s, true, false},                                                     // fullscreen, at once
      {11 * s, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.shown(c.at, c.fullscreen), c.shown) << c.at << " " << c.fullscreen;
  p.moved(13 * s);  // moved again: shown again, for two more seconds
  EXPECT_TRUE(p.shown(14 * s, false));
  EXPECT_FALSE(p.shown(15 * s, false));
}

}  // namespace
}  // namespace vespera
