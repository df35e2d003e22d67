// The window's sound keys: the level they set, and the synthesiser's smooth way to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/sound_level.hpp"
#include "platform/square_synth.hpp"

namespace vespera {
namespace {

TEST(SoundLevel, KeysStepTheVolumeMuteAndUnmute) {
  struct Case {
    int start;
    std::vector<SoundKey> keys;
    int percent;
    bool muted;
    float gain;  // on a sound made at the start's volume (at 100 when that is 0)
  };
  using enum SoundKey;
  const Case cases[] = {
      {100, {}, 100, false, 1.0f},
      {50, {}, 50, false, 1.0f},
      {100, {quieter, quieter}, 80, false, 0.8f},
      {50, {louder}, 60, false, 1.2f},
      {95, {louder, louder}, 100, false, 100.0f / 95},  // no further than 100
      {5, {quieter, quieter}, 0, false, 0.0f},          // nor below 0
      {0, {louder}, 10, false, 0.1f},
      {100, {mute}, 100, true, 0.0f},
      {100, {mute, mute}, 100, false, 1.0f},
      {100, {mute, quieter}, 90, true, 0.0f},   // quieter while muted stays muted
      {100, {mute, louder}, 100, false, 1.0f},  // louder ends the mute
      {70, {mute, quieter, louder}, 70, false, 1.0f},
  };
  for (const Case& c : cases) {
    SoundLevel level(c.start);
    for (const SoundKey k : c.keys) level.press(k);
    EXPECT_EQ(level.percent(), c.percent) << c.start << " +" << c.keys.size();
    EXPECT_EQ(level.muted(), c.muted) << c.start << " +" << c.keys.size();
    EXPECT_FLOAT_EQ(level.gain(c.start > 0 ? c.start : 100), c.gain) << c.start << " +" << c.keys.size();
  }
}

// The largest sample value in each stretch of `window` samples.
std::vector<int> envelope(const std::vector<std::int16_t>& s, std::size_t window) {
  std::vector<int> out;
  for (std::size_t i = 0; i + window <= s.size(); i += window) {
    int m = 0;
    for (std::size_t j = i; j < i + window; ++j) m = std::max(m, std::abs(static_cast<int>(s[j])));
    out.push_back(m);
  }
  return out;
}

// A tone of about 523 Hz, whose volume is set after 0.1 s; the sound rendered to 0.3 s.
std::vector<std::int16_t> tone_with_volume(float gain, bool set = true) {
  SquareSynth synth(48000);
  synth.set_divisor(2280);
  synth.set_speaker(true);
  std::vector<std::int16_t> out(48000 * 3 / 10);
  synth.render(out.data(), 4800);
  if (set) synth.set_volume(gain);
  synth.render(out.data() + 4800, out.size() - 4800);
  return out;
}

TEST(SquareSynthVolume, AtOneTheSamplesAreUntouched) {
  EXPECT_EQ(tone_with_volume(1.0f), tone_with_volume(1.0f, false));
}

// A change of volume is a ramp of 25 ms from 0 to 1, never a step: no click.
TEST(SquareSynthVolume, AChangeIsASmoothRamp) {
  const struct {
    float gain;
    double ramp_ms;
  } cases[] = {{0.5f, 12.5}, {0.0f, 25.0}};
  constexpr std::size_t window = 96;  // 2 ms, a period of the tone
  for (const auto& c : cases) {
    const std::vector<int> e = envelope(tone_with_volume(c.gain), window);
    const double before = e[40], after = e.back();  // at 80 ms, and at the end
    EXPECT_NEAR(after, before * static_cast<double>(c.gain), before * 0.01) << c.gain;
    // The windows between the two levels, after the change at window 50.
    int between = 0;
    for (std::size_t i = 50; i < e.size(); ++i) {
      between += e[i] < before * 0.98 && e[i] > after + before * 0.02;
      if (i > 50) {
        EXPECT_LE(e[i], e[i - 1] + 2) << "down all the way, window " << i;
      }
    }
    EXPECT_NEAR(between * 2.0, c.ramp_ms, 4.5) << c.gain;
  }
}

}  // namespace
}  // namespace vespera
