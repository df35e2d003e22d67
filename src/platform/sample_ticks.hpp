#pragma once
// The music tick as a sound device counts it: ticks at exact sample positions, 1193180 /
// 2048 per second of samples, counted with an integer accumulator, so that the tunes
// last exactly as long at any sample rate and never drift from the sound.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/pace.hpp"
#include "platform/square_synth.hpp"

namespace vespera {

class SampleTicks {
 public:
  explicit SampleTicks(int sample_rate) : threshold_(2048LL * sample_rate) {}

  // The timer was reprogrammed: its count starts again.
  void restart() { accumulator_ = 0; }

  // Renders count samples, running tick() at each music tick that falls within them
  // while running() says the music ticks run.
  template <class Running, class Tick>
  void render(SquareSynth& synth, std::int16_t* out, std::size_t count, Running&& running, Tick&& tick) {
    std::size_t done = 0;
    while (done < count) {
      if (!running()) {
        synth.render(out + done, count - done);
        return;
      }
      const std::int64_t until_tick = (threshold_ - accumulator_ + pit_clock_hz - 1) / pit_clock_hz;
      const std::size_t chunk =
          std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(until_tick, 0)), count - done);
      synth.render(out + done, chunk);
      done += chunk;
      accumulator_ += static_cast<std::int64_t>(chunk) * pit_clock_hz;
      if (accumulator_ >= threshold_) {
        accumulator_ -= threshold_;
        tick();
      }
    }
  }

 private:
  std::int64_t threshold_;
  std::int64_t accumulator_ = 0;  // PIT cycles times the sample rate
};

}  // namespace vespera
