#pragma once
// The real-time host's sound: the audio device and the speaker's synthesiser on it, and
// the music ticks counted from the samples it plays, at exact sample positions; without
// a device (muted, or none found, said on standard error) the ticks come from the clock
// on a timer thread, silently. The synthesiser is played by the audio thread and set by
// the player with the ticks held off (the device locked, or the timer's mutex held).
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "host/host.hpp"
#include "platform/music_clock.hpp"
#include "platform/real_time_pace.hpp"
#include "platform/sound_level.hpp"
#include "platform/square_synth.hpp"

namespace vespera {

// An open audio device; closing it waits for a running callback to return.
class SdlAudioDevice {
 public:
  SdlAudioDevice() = default;
  ~SdlAudioDevice() { reset(); }
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  void reset(SDL_AudioDeviceID id = 0) {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    id_ = id;
  }
  SDL_AudioDeviceID id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  SDL_AudioDeviceID id_ = 0;
};

class SdlSound {
 public:
  SdlSound() = default;
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  // Opens the sound device, once; muted, or without one (said on standard error), the
  // music ticks come from the clock.
  void open(bool mute, int volume_percent);
  bool has_sound() const { return static_cast<bool>(audio_); }
  int rate() const { return audio_rate_; }
  int buffer_samples() const { return audio_samples_; }

  // The ticks held off: no tick routine runs until release.
  void hold();
  void release();
  // Where the music ticks go; set with the ticks held.
  void set_sink(EventSink* sink) { sink_ = sink; }

  // With the ticks held: the tone, the speaker, the timer's rate.
  void set_divisor(std::uint16_t divisor);
  void set_speaker(bool on);
  void set_music_ticks(bool running);

  // The window's sound keys, on the script's thread: the audio thread ramps to the new
  // gain, told through one atomic, taking no lock. Without a sound device, nothing.
  void press_sound_key(SoundKey key);
  const SoundLevel& sound_level() const { return level_; }

  // The viewer's pause: the synthesiser fades out and the ticks stand still until it
  // ends, held_ns later; the music goes on from where it stood.
  void begin_viewer_pause();
  void end_viewer_pause(std::int64_t held_ns);

  // For the pace, on the script's thread.
  int take_passed_on_ticks() { return chained_system_ticks_.exchange(0); }
  // between_reads: a test seam, run between the two reads.
  PacedHost::TimerState take_timer_state(const std::function<void()>& between_reads);
  std::uint64_t music_ticks_run() const { return music_ticks_delivered_.load(std::memory_order_acquire); }

 private:
  static void audio_callback(void* self, Uint8* stream, int bytes);
  void fill_audio(std::int16_t* out, std::size_t count);
  void timer_thread_main(const std::stop_token& stop);
  void music_tick();

  // Written with the ticks held off, read by the tick thread.
  EventSink* sink_ = nullptr;
  int audio_rate_ = audio_rate_hz;
  int audio_samples_ = 0;
  std::optional<SquareSynth> synth_{};
  bool speaker_on_ = false;                 // the show's speaker, while a pause keeps the synthesiser quiet
  std::atomic<bool> viewer_paused_{false};  // the tick sources stand still
  std::atomic<bool> audio_started_{false};  // the audio thread has filled its first buffer
  std::atomic<bool> music_running_{false};
  SoundLevel level_{};
  int made_percent_ = 100;                // the volume the synthesiser makes its sound at
  std::atomic<float> volume_gain_{1.0f};  // on that sound, for the audio thread
  SampleTicks sample_ticks_{audio_rate_hz};
  std::atomic<int> chained_system_ticks_{0};               // passed on by music ticks, for the script's thread
  std::atomic<std::int64_t> system_ticks_restart_ns_{-1};  // the timer went back to the system tick
  std::atomic<std::uint64_t> music_ticks_delivered_{0};    // every music tick, once its routine has run
  std::mutex timer_mutex_;
  ClockTicks clock_ticks_{};  // without a device, on the timer thread
  // The tick sources, one of them open at a time; they go first, before anything they reach.
  SdlAudioDevice audio_{};
  std::jthread timer_thread_{};
};

}  // namespace vespera
