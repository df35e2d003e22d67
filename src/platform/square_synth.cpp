#include "platform/square_synth.hpp"

#include <algorithm>
#include <cmath>

#include "base/pace.hpp"

namespace vespera {
namespace {

// About -12 dBFS: the raw square wave at full scale is very loud in headphones.
constexpr float level = 0.25f;
constexpr double ramp_seconds = 0.001;
// A gentle low-pass, as a small speaker in a PC case gives.
constexpr double lowpass_hz = 12000.0;
// Tones this high are far above hearing, as the player's silent divisor (about 66 kHz) is.
constexpr double highest_audible_hz = 20000.0;

// The polynomial correction of a band-limited step at phase t, for a step of dt.
double poly_blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

SquareSynth::SquareSynth(int sample_rate, int volume_percent)
    : sample_rate_(sample_rate),
      // Exact at 100, and exactly half at 50: the full volume's samples stay as they were.
      level_(level * static_cast<float>(volume_percent) / 100.0f),
      gain_step_(static_cast<float>(static_cast<double>(level_) / (ramp_seconds * sample_rate))),
      volume_step_(static_cast<float>(1.0 / (volume_ramp_seconds * sample_rate))),
      lowpass_coefficient_(static_cast<float>(1.0 - std::exp(-2.0 * 3.14159265358979 * lowpass_hz / sample_rate))) {}

void SquareSynth::set_divisor(std::uint16_t divisor) {
  divisor_ = divisor;
  update_target();
}

void SquareSynth::set_speaker(bool on) {
  speaker_ = on;
  update_target();
}

void SquareSynth::update_target() {
  // A divisor of 0 counts 65536 on the PC timer.
  const double hz = static_cast<double>(pit_clock_hz) / (divisor_ == 0 ? 65536.0 : divisor_);
  const bool audible = speaker_ && hz < highest_audible_hz;
  if (audible) increment_ = hz / sample_rate_;
  target_ = audible ? level_ : 0.0f;
}

void SquareSynth::render(std::int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    float value = 0.0f;
    if (gain_ != target_) {
      gain_ = gain_ < target_ ? std::min(target_, gain_ + gain_step_) : std::max(target_, gain_ - gain_step_);
    }
    if (gain_ > 0.0f) {
      const double dt = increment_;
      double square = phase_ < 0.5 ? 1.0 : -1.0;
      square += poly_blep(phase_, dt);
      square -= poly_blep(std::fmod(phase_ + 0.5, 1.0), dt);
      value = static_cast<float>(square) * gain_;
    }
    if (volume_ != volume_target_) {
      volume_ = volume_ < volume_target_ ? std::min(volume_target_, volume_ + volume_step_)
                                         : std::max(volume_target_, volume_ - volume_step_);
    }
    if (volume_ != 1.0f) value *= volume_;
    phase_ += increment_;
    if (phase_ >= 1.0) phase_ -= 1.0;
    lowpass_ += lowpass_coefficient_ * (value - lowpass_);
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(lowpass_, -1.0f, 1.0f) * 32767.0f));
  }
}

}  // namespace vespera
