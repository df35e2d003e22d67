#pragma once
// Finds the tones in a rendered sound: where each sounds, for how long, at what pitch.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vespera::test {

struct Tone {
  double start_seconds = 0;
  double length_seconds = 0;
  double hz = 0;
};

inline std::vector<Tone> find_tones(const std::vector<std::int16_t>& samples, int rate) {
  std::vector<Tone> tones;
  int peak = 1;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // A sample is in a tone when the largest value around it is above half the peak:
  // from half way up the fade-in to half way down the fade-out. A square wave stays
  // near its level but at its edges, so a few samples either side suffice.
  const int half = 4;
  const std::size_t n = samples.size();
  std::vector<char> loud(n, 0);
  {
    std::vector<int> window_max(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      int m = 0;
      const std::size_t lo = i >= static_cast<std::size_t>(half) ? i - half : 0;
      const std::size_t hi = std::min(n, i + half + 1);
      for (std::size_t j = lo; j < hi; ++j) m = std::max(m, std::abs(static_cast<int>(samples[j])));
      loud[i] = m * 2 > peak;
    }
  }
  std::size_t i = 0;
  while (i < n) {
    while (i < n && !loud[i]) ++i;
    const std::size_t start = i;
    while (i < n && loud[i]) ++i;
    if (i == start) break;
    const std::size_t end = i;
    // Pitch from the rising zero crossings well inside the tone.
    const std::size_t margin = static_cast<std::size_t>(rate / 500);
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t k = start + margin; k + 1 < end - std::min(end - start, margin); ++k) {
      if (samples[k] < 0 && samples[k + 1] >= 0) {
        const double frac = -static_cast<double>(samples[k]) / (samples[k + 1] - samples[k]);
        const double t = static_cast<double>(k) + frac;
        if (first < 0) first = t;
        last = t;
        ++crossings;
      }
    }
    Tone tone;
    tone.start_seconds = static_cast<double>(start) / rate;
    tone.length_seconds = static_cast<double>(end - start) / rate;
    tone.hz = crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
    tones.push_back(tone);
  }
  return tones;
}

inline constexpr double music_tick_seconds = 2048.0 / 1193180.0;

// The jingle's seven notes, in Hz as its music string asks for them.
inline constexpr std::array<std::uint16_t, 7> jingle_note_hz = {1047, 880, 1047, 784, 587, 784, 523};

// Checks seven tones from tones[first] on against the jingle as the speaker plays it:
// each note at 1193180 / (1193180 div f) Hz, 123 music ticks long, 16 ticks apart.
inline void expect_jingle(const std::vector<Tone>& tones, std::size_t first = 0) {
  ASSERT_GE(tones.size(), first + jingle_note_hz.size());
  for (std::size_t i = 0; i < jingle_note_hz.size(); ++i) {
    const Tone& tone = tones[first + i];
    EXPECT_NEAR(tone.hz, 1193180.0 / (1193180 / jingle_note_hz[i]), 1.0) << "tone " << first + i;
    EXPECT_NEAR(tone.length_seconds, 123 * music_tick_seconds, music_tick_seconds) << "tone " << first + i;
    if (i > 0) {
      const Tone& before = tones[first + i - 1];
      const double gap = tone.start_seconds - (before.start_seconds + before.length_seconds);
      EXPECT_NEAR(gap, 16 * music_tick_seconds, music_tick_seconds) << "tone " << first + i;
    }
  }
}

}  // namespace vespera::test
