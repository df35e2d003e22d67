// Time units and their conversions, over the whole length a run can have.
#include <gtest/gtest.h>

#include "base/pace.hpp"

namespace vespera {
namespace {

// These tests convert nanoseconds to ClockUnits and back, from zero up to a full day, and weigh
// the summed costs of a caption redraw against frame times.
TEST(Pace, ConversionsHoldForHoursOfRealTime) {
  for (const std::int64_t ns : {std::int64_t{0}, std::int64_t{1'000}, std::int64_t{7'600'000'000},
                                std::int64_t{3600} * 1'000'000'000, std::int64_t{86'400} * 1'000'000'000}) {
    const ClockUnits u = units_from_ns(ns);
    // A conversion that overflowed on the longest run, 86,400 s, could show up as a negative
    // count.
    EXPECT_GE(u, 0) << ns;
    EXPECT_NEAR(static_cast<double>(ns_from_units(u)), static_cast<double>(ns), 1.0) << ns;
    EXPECT_NEAR(seconds_from_units(u), static_cast<double>(ns) / 1e9, 1e-9) << ns;
  }
  EXPECT_EQ(units_from_ns(1'000'000'000), units_per_second);
  EXPECT_EQ(system_tick_units / music_tick_units, 32);
}

TEST(Pace, TheCostOfACaptionRedrawIsAboutOneFrame) {
  const double redraw = seconds_from_units(cost::print + 20 * cost::glyph + cost::poll);
  // The bounds are about 11.1 ms and 16.7 ms.
  EXPECT_GT(redraw, 1.0 / 90);
  EXPECT_LT(redraw, 1.0 / 60);
}

}  // namespace
}  // namespace vespera
