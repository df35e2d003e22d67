// The music tick as the sound devices count it, shared by the window and the web page.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sample_ticks.hpp"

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

}  // namespace
}  // namespace vespera
