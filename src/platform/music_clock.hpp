#pragma once
// The music tick's two sources on a real-time host, the window's and the page's alike:
// the samples a sound device plays, or, without one, the clock.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/pace.hpp"
#include "platform/square_synth.hpp"

namespace vespera {

// The music ticks of a timer reprogrammed ns nanoseconds ago (1193180 / 2048 per second).
constexpr std::int64_t music_ticks_in_ns(std::int64_t ns) {
  return static_cast<std::int64_t>(static_cast<__int128>(ns) * pit_clock_hz / (2048LL * 1'000'000'000));
}

// The music tick as a sound device counts it: ticks at exact sample positions, 1193180 /
// 2048 per second of samples, counted with an integer accumulator, so that the tunes
// last exactly as long at any sample rate and never drift from the sound.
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

// The music tick from the clock, where no sound plays: every tick due since the timer
// was reprogrammed, run when the host looks (its timer thread, its next step).
class ClockTicks {
 public:
  // The timer was reprogrammed at now_ns: its count starts again.
  void restart(std::int64_t now_ns) {
    start_ns_ = now_ns;
    done_ = 0;
  }
  // The ticks stood still for held_ns (the viewer's pause): they go on from where they stood.
  void hold(std::int64_t held_ns) { start_ns_ += held_ns; }

  // Runs tick() for each music tick due by now_ns, while running() says the ticks run
  // (a tick may end the tune).
  template <class Running, class Tick>
  void run_due(std::int64_t now_ns, Running&& running, Tick&& tick) {
    const std::int64_t due = music_ticks_in_ns(now_ns - start_ns_);
    while (done_ < due && running()) {
      ++done_;
      tick();
    }
  }

 private:
  std::int64_t start_ns_ = 0;
  std::int64_t done_ = 0;
};

}  // namespace vespera
