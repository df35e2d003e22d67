// The music tick as the sound devices count it, and from the clock where none plays:
// shared by the window and the web page.
#include <gtest/gtest.h>

#include <vector>

#include "platform/music_clock.hpp"

namespace vespera {
namespace {

// After n samples exactly floor(n * 1193180 / (2048 * rate)) ticks have run, whatever
// the sizes of the buffers the device asks for (buffers of one sample check every
// position); none is lost or doubled over a long run.
TEST(SampleTicks, TicksAtExactSamplePositionsInBuffersOfAnySize) {
  for (const int rate : {44100, 48000, 22050}) {
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{128}, std::size_t{1000}, std::size_t{4096}}) {
      SquareSynth synth(rate);
      SampleTicks ticks(rate);
      std::vector<std::int16_t> out(buffer);
      std::int64_t count = 0, samples = 0;
      while (samples < 30LL * rate) {
        ticks.render(
            synth, out.data(), buffer, [] { return true; }, [&] { ++count; });
        samples += static_cast<std::int64_t>(buffer);
        ASSERT_EQ(count, samples * pit_clock_hz / (2048LL * rate))
            << rate << " Hz, buffers of " << buffer << ", after " << samples << " samples";
      }
    }
  }
}

TEST(SampleTicks, NoTicksWhileStoppedAndTheCountStartsAgain) {
  const int rate = 48000;
  SquareSynth synth(rate);
  SampleTicks ticks(rate);
  std::vector<std::int16_t> out(48000);
  int count = 0;
  // A tick that stops the music ends the ticks within the same buffer.
  ticks.render(
      synth, out.data(), out.size(), [&] { return count < 5; }, [&] { ++count; });
  EXPECT_EQ(count, 5);
  ticks.render(
      synth, out.data(), out.size(), [] { return false; }, [&] { ++count; });
  EXPECT_EQ(count, 5);
  // Restarted, the first tick comes one whole tick later: at sample 83 of 48 kHz.
  ticks.restart();
  int first = -1;
  for (int i = 0; i < 200 && first < 0; ++i) {
    ticks.render(
        synth, out.data(), 1, [] { return true; }, [&] { first = i; });
  }
  EXPECT_EQ(first, 82) << "2048 / 1193180 s is 82.4 samples: the tick follows the 83rd";
}

// Without sound: every tick due since the timer was reprogrammed, however seldom the
// host looks; none while the viewer holds the show; none after the tune ends on a tick.
TEST(ClockTicks, RunsTheTicksDueSinceTheRestartLessTheTimeHeld) {
  const std::int64_t second = 1'000'000'000;
  ClockTicks ticks;
  std::int64_t count = 0;
  const auto run_until = [&](std::int64_t now_ns, std::int64_t stop_after = -1) {
    ticks.run_due(
        now_ns, [&] { return stop_after < 0 || count < stop_after; }, [&] { ++count; });
  };
  ticks.restart(5 * second);
  for (std::int64_t ms = 1; ms <= 1000; ++ms) run_until(5 * second + ms * 1'000'000);
  EXPECT_EQ(count, 582) << "1193180 / 2048 in a second, looked at every millisecond";
  ticks.hold(second / 2);
  run_until(6 * second + second / 2);
  EXPECT_EQ(count, 582) << "the half second held";
  run_until(7 * second + second / 2);
  EXPECT_EQ(count, music_ticks_in_ns(2 * second)) << "at once, looked at late";
  run_until(9 * second, count + 3);
  EXPECT_EQ(count, music_ticks_in_ns(2 * second) + 3) << "the tune ended on the third";
  count = 0;
  ticks.restart(20 * second);
  run_until(20 * second + second / 100);
  EXPECT_EQ(count, 5) << "from the new start";
}

}  // namespace
}  // namespace vespera
