#pragma once
// The PC speaker as a sound card hears it: a band-limited square wave of
// 1193180 / divisor Hz, at a comfortable level, faded in and out over a millisecond
// where the speaker switches so that it never clicks. Pitch changes keep the phase.
#include <cstddef>
#include <cstdint>

namespace vespera {

// The sample rate the platforms play the speaker at, unless a sound device offers
// another.
inline constexpr int audio_rate_hz = 48000;

class SquareSynth {
 public:
  // volume_percent scales the amplitude: 50 gives half the sample values of 100.
  explicit SquareSynth(int sample_rate = audio_rate_hz, int volume_percent = 100);

  void set_divisor(std::uint16_t divisor);
  void set_speaker(bool on);
  bool audible() const { return target_ > 0.0f || gain_ > 0.0f; }
  // The listener's volume, a gain on the sound as made (1 leaves every sample as it
  // was): reached smoothly, from 0 to 1 in volume_ramp_seconds, so that no change clicks.
  void set_volume(float gain) { volume_target_ = gain; }
  static constexpr double volume_ramp_seconds = 0.025;

  // Appends count samples of the current sound.
  void render(std::int16_t* out, std::size_t count);

  int sample_rate() const { return sample_rate_; }

 private:
  void update_target();

  int sample_rate_;
  float level_;             // the amplitude of the square wave
  double phase_ = 0.0;      // 0-1 through one period
  double increment_ = 0.0;  // periods per sample
  float gain_ = 0.0f;
  float target_ = 0.0f;
  float gain_step_;
  float lowpass_ = 0.0f;
  float volume_ = 1.0f;
  float volume_target_ = 1.0f;
  float volume_step_;
  float lowpass_coefficient_;
  std::uint16_t divisor_ = 0;
  bool speaker_ = false;
};

}  // namespace vespera
