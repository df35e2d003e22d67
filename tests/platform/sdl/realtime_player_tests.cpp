// The player on the real-time host: the sound card path, captured by SDL's disk driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>
#include <thread>

#include "audio_analysis.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "sequence/intro.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

std::vector<std::int16_t> read_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

TEST(RealTimePlayer, TheJingleOnTheSoundCardPath) {
  const std::string path = "/tmp/vespera-disk-audio-" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  int rate = 0;
  double returned_after = 0;
  {
    SdlHost sdl;
    Host host = sdl.host();
    Machine m(host);
    m.system.init_system();
    ASSERT_TRUE(sdl.has_sound());
    rate = sdl.audio_rate();
    EXPECT_LE(sdl.audio_buffer_samples(), rate / 100) << "at most 10 ms per buffer";
    const auto t0 = std::chrono::steady_clock::now();
    m.player.play_music(tunes::jingle);
    returned_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    while (m.player.state.running) m.host.time.wait_for_event();
    m.host.time.charge(units_per_second / 10);
    m.system.run_shutdown();
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  // The foreground wait ends in the sixth note, 818 ticks (1.40 s) in; the disk driver
  // paces its writes only roughly, so the wall time says little more.
  EXPECT_GT(returned_after, 1.3);
  EXPECT_LT(returned_after, 2.0);
  const auto samples = read_samples(path);
  unlink(path.c_str());
  const auto tones = test::find_tones(samples, rate);
  ASSERT_EQ(tones.size(), 7u);
  test::expect_jingle(tones);
}

TEST(RealTimePlayer, WithoutASoundDeviceTheTicksComeFromATimer) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    SdlHost sdl;
    Host host = sdl.host();
    Machine m(host);
    m.system.init_system();
    EXPECT_FALSE(sdl.has_sound());
    const auto t0 = std::chrono::steady_clock::now();
    m.player.play_music(tunes::jingle);
    const double returned_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Never before the 818 music ticks (exact on a fake clock: RealTimePace tests).
    EXPECT_GT(returned_after, 1.35);
    // A pause during music counts the system ticks the music ticks pass on.
    m.player.play_music("MB ML O2 C1 C1");
    const auto t1 = std::chrono::steady_clock::now();
    m.system.pause_seconds(1);
    const double paused = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    EXPECT_GT(paused, 0.9);
    m.system.run_shutdown();
  }
  unsetenv("SDL_AUDIODRIVER");
}

// Counts the system ticks; on the music tick after end_tune is set it ends the music
// from the tick thread, as the player does when a background tune runs out.
class TuneEndingSink final : public EventSink {
 public:
  explicit TuneEndingSink(TimeBase& time) : time_(time) {}
  void system_tick() override { ++system_ticks; }
  void key_down() override {}
  bool music_tick() override {
    ++music_ticks;
    if (end_tune.exchange(false)) {
      time_.set_music_ticks(false);
      tune_ended = true;
    }
    return false;  // no tick passed on: every system tick comes from the host's own count
  }

  int system_ticks = 0;  // the script's thread only
  std::atomic<int> music_ticks{0};
  std::atomic<bool> end_tune{false};
  std::atomic<bool> tune_ended{false};

 private:
  TimeBase& time_;
};

// The tune ends on the tick thread in the middle of the script's reading of the tick
// state. The system ticks must go on one period after the tune's end, not make up
// for the whole tune at once (a burst that ends a counting pause early).
TEST(RealTimePlayer, ATuneEndingBetweenTheTickReadsBringsNoBurstOfSystemTicks) {
  for (const char* driver : {"disk", "no-such-driver"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    SdlHost sdl;
    TuneEndingSink sink(sdl);
    sdl.attach(sink);
    EXPECT_EQ(sdl.has_sound(), std::string_view(driver) == "disk");
    sdl.hold_ticks();
    sdl.set_music_ticks(true);
    sdl.release_ticks();
    // 0.69 s of music: the system ticks' time from before it lies a dozen ticks back.
    while (sink.music_ticks < 400) sdl.wait_for_event();
    ASSERT_EQ(sink.system_ticks, 0);

    bool armed = true;
    sdl.between_tick_reads = [&] {
      if (!armed) return;
      armed = false;
      sink.end_tune = true;
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!sink.tune_ended && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    sdl.deliver_due_events();
    ASSERT_TRUE(sink.tune_ended) << "the tick thread did not end the tune";
    EXPECT_EQ(sink.system_ticks, 0) << "system ticks delivered at once as the tune ended";
    // And they go on from the tune's end, one at a time.
    sdl.wait_for_event();
    EXPECT_EQ(sink.system_ticks, 1);
    sdl.between_tick_reads = nullptr;
    sdl.detach();
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// The jingle in the foreground on the disk driver's sound card; during() runs on a
// thread of its own while it plays.
struct DiskJingle {
  std::vector<std::int16_t> samples;
  int rate = 0;
  double returned_after = 0;
  KeyString key_after;
};

DiskJingle disk_jingle(const PlayerSettings& settings, const std::function<void()>& during = {},
                       std::string_view tune = tunes::jingle) {
  const std::string path = "/tmp/vespera-disk-jingle-" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  DiskJingle r;
  {
    SdlHost sdl(settings);
    Host host = sdl.host();
    Machine m(host);
    m.system.init_system();
    m.screen.set_graphics_mode();  // the dummy driver's window, for its events
    r.rate = sdl.audio_rate();
    std::thread side;
    if (during) side = std::thread(during);
    const auto t0 = std::chrono::steady_clock::now();
    m.player.play_music(tune);
    r.returned_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    while (m.player.state.running) m.host.time.wait_for_event();
    m.host.time.charge(units_per_second / 10);
    r.key_after = m.system.poll_key();
    if (side.joinable()) side.join();
    m.system.run_shutdown();
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_VIDEODRIVER");
  r.samples = read_samples(path);
  unlink(path.c_str());
  return r;
}

int peak(const std::vector<std::int16_t>& samples) {
  int p = 0;
  for (const std::int16_t s : samples) p = std::max(p, std::abs(static_cast<int>(s)));
  return p;
}

TEST(RealTimePlayer, TheVolumeReachesTheSoundCard) {
  const DiskJingle full = disk_jingle(PlayerSettings{.keys = KeySource::window});
  const DiskJingle half = disk_jingle(PlayerSettings{.volume_percent = 50, .keys = KeySource::window});
  EXPECT_GT(peak(full.samples), 4000);
  EXPECT_NEAR(peak(half.samples), peak(full.samples) / 2, 1);
  EXPECT_EQ(test::find_tones(half.samples, half.rate).size(), 7u);
}

void push_key(SDL_Scancode scancode) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = scancode;
  SDL_PushEvent(&e);
}

TEST(RealTimePlayer, PauseHoldsTheMusicTicksAndTheSoundUntilTheNextKey) {
  const DiskJingle r = disk_jingle(PlayerSettings{.keys = KeySource::window}, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    push_key(SDL_SCANCODE_PAUSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    push_key(SDL_SCANCODE_LSHIFT);  // Shift alone: still held
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    push_key(SDL_SCANCODE_A);
  });
  // The foreground wait ends in the sixth note, 1.40 s of music in, two seconds later
  // (the hold's exact arithmetic: RealTimePace.AHoldMovesEveryShowTimeOn).
  EXPECT_GT(r.returned_after, 3.2);
  EXPECT_EQ(r.key_after, KeyString::none()) << "the key that ended the hold is the viewer's";
  // The notes, one of them cut in two by about two seconds of silence.
  const auto tones = test::find_tones(r.samples, r.rate);
  ASSERT_EQ(tones.size(), 8u);
  double longest_gap = 0, sounding = 0;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    sounding += tones[i].length_seconds;
    if (i > 0) {
      longest_gap =
          std::max(longest_gap, tones[i].start_seconds - tones[i - 1].start_seconds - tones[i - 1].length_seconds);
    }
  }
  EXPECT_GT(longest_gap, 1.7);
  EXPECT_NEAR(sounding, 7 * 123 * test::music_tick_seconds, 0.02) << "no note longer or shorter for the hold";
}

// The window's sound keys on the sound card: F9 five times halves the volume, F8 mutes,
// F10 unmutes one step louder, each change a ramp of some milliseconds, never a step.
// One long note (legato, 4 s at 523 Hz) carries it through.
TEST(RealTimePlayer, TheSoundKeysChangeTheVolumeSmoothly) {
  const DiskJingle r = disk_jingle(
      PlayerSettings{.keys = KeySource::window},
      [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        for (int i = 0; i < 5; ++i) push_key(SDL_SCANCODE_F9);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        push_key(SDL_SCANCODE_F8);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        push_key(SDL_SCANCODE_F10);
      },
      "MLT60O5L1C");
  ASSERT_GT(r.rate, 0);
  // The largest value of each 4 ms (two periods of the tone), while the note sounds.
  const std::size_t window = static_cast<std::size_t>(r.rate) / 250;
  std::vector<int> e;
  for (std::size_t i = 0; i + window <= r.samples.size(); i += window) {
    int m = 0;
    for (std::size_t j = i; j < i + window; ++j) m = std::max(m, std::abs(static_cast<int>(r.samples[j])));
    e.push_back(m);
  }
  const auto first =
      static_cast<std::size_t>(std::find_if(e.begin(), e.end(), [](int v) { return v > 1000; }) - e.begin());
  ASSERT_LT(first + 25, e.size());
  const double full = e[first + 25];  // 100 ms into the note
  // The plateaus the keys lead to, in order, and the windows between them.
  const double levels[] = {full, full / 2, 0, full * 0.6};
  std::size_t i = first + 25;
  for (std::size_t k = 1; k < std::size(levels); ++k) {
    const double from = levels[k - 1], to = levels[k], margin = full * 0.03;
    auto at = [&](double level) { return std::abs(e[i] - level) <= margin; };
    while (i < e.size() && at(from)) ++i;
    int between = 0;
    while (i < e.size() && !at(to)) {
      EXPECT_TRUE(e[i] < std::max(from, to) + margin && e[i] > std::min(from, to) - margin)
          << "window " << i << ": " << e[i] << " on the way from " << from << " to " << to;
      ++between;
      ++i;
    }
    ASSERT_LT(i, e.size()) << "never reached " << to;
    // 25 ms for the whole range: at least two windows on the way for half of it.
    EXPECT_GE(between, 2) << "a step from " << from << " to " << to;
    EXPECT_LE(between, 10) << "from " << from << " to " << to;
    int held = 0;
    while (i < e.size() && at(to)) ++held, ++i;
    EXPECT_GT(held, 50) << "the level " << to << " held for " << held * 4 << " ms";
  }
}

}  // namespace
}  // namespace vespera
