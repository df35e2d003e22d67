// The viewer's Pause key on the virtual host: the show's time, music and sound stand
// still until the next key press, which the show never sees.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "platform/viewer_pause.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

using Tones = std::vector<std::tuple<ClockUnits, std::uint16_t, bool>>;

// What one run of the jingle leaves behind, so that a paused run can be compared with a plain one
// field by field.
struct JingleRun {
  Tones tones;
  std::vector<std::int16_t> audio;
  std::uint64_t music_ticks = 0, key_downs = 0;
  KeyString key_after;
  ClockUnits end = 0;
};

// Plays the jingle once on a fresh virtual machine. The keys callback runs before the show does
// and schedules its presses at virtual times, so the runs differ only in those presses.
JingleRun jingle(const std::function<void(VirtualHost&)>& keys) {
  test::VirtualMachine vm;
  JingleRun r;
  // Set before the run, like the audio capture below, so that the first tone is recorded too.
  vm.watch.tone = [&](ClockUnits t, std::uint16_t d, bool on) { r.tones.emplace_back(t, d, on); };
  vm.vh.capture_audio(48000);
  keys(vm.vh);
  vm.run([&](Machine& m) {
    m.player.play_music(tunes::jingle);
    while (m.player.state.running) m.host.time.wait_for_event();
    // Read before the charge below moves the clock on, so it is the moment the music stopped.
    r.end = vm.vh.now();
    // A press that had reached the show during the music would still be waiting here.
    r.key_after = m.system.poll_key();
    // Both runs get the same extra tenth of a second, so it cancels out when their audio lengths
    // are compared.
    m.host.time.charge(units_per_second / 10);
  });
  r.audio = vm.vh.audio();
  r.music_ticks = vm.vh.music_ticks();
  r.key_downs = vm.vh.key_downs();
  return r;
}

// Seconds as clock units, with any fraction of a unit cut off.
constexpr ClockUnits at(double seconds) { return static_cast<ClockUnits>(seconds * units_per_second); }

TEST(ViewerPause, MusicTicksAndSoundStandStillUntilTheNextKeyPress) {
  const JingleRun plain = jingle([](VirtualHost&) {});
  const JingleRun paused = jingle([](VirtualHost& vh) {
    vh.press_at(0.5, pause_key);
    vh.press_at(1.5, test::key_shift);  // Shift alone does not end it
    vh.press_at(3.5, test::key_a);
  });
  EXPECT_EQ(paused.music_ticks, plain.music_ticks) << "no tick lost, none added";
  // The pause lasts from 0.5 s to 3.5 s, so everything after it comes exactly 3 s later.
  EXPECT_EQ(paused.end - plain.end, at(3.5) - at(0.5));
  // The loop indexes both lists by the same i, so unequal lengths must stop the test.
  ASSERT_EQ(paused.tones.size(), plain.tones.size());
  for (std::size_t i = 0; i < plain.tones.size(); ++i) {
    const auto [t, divisor, on] = plain.tones[i];
    // A tone before 0.5 s keeps its time; one at 0.75 s in the plain run is expected at 3.75 s.
    const ClockUnits shift = t < at(0.5) ? 0 : at(3.5) - at(0.5);
    EXPECT_EQ(paused.tones[i], std::make_tuple(t + shift, divisor, on)) << i;
  }
  // The jingle sounds from its first tick to 1.4 s: the pause cuts a note, in silence.
  for (std::size_t i = 48000 * 505 / 1000; i < 48000 * 35 / 10; ++i) ASSERT_EQ(paused.audio[i], 0) << i;
  // Silence is still rendered while paused: 3 s at 48000 samples a second are 144000 more samples.
  EXPECT_EQ(paused.audio.size() - plain.audio.size(), 48000u * 3);
  EXPECT_EQ(paused.key_downs, 0u) << "Pause, Shift and the key that ended it are the viewer's";
  EXPECT_EQ(paused.key_after, KeyString::none());
  EXPECT_EQ(plain.key_after, KeyString::none());
}

// Notes the time and the screen at each scene's end. Both pointers must be set before the first
// scene ends.
struct SceneEnds final : SceneObserver {
  VirtualHost* vh = nullptr;
  Machine* m = nullptr;
  std::vector<std::pair<ClockUnits, ScreenState>> ends;
  void scene_started(const char*) override {}
  // The screen state is copied, so later scenes cannot change what was noted.
  void scene_ended(const char*) override { ends.emplace_back(vh->now(), m->screen.state); }
};

// Runs the scenes in order up to and including story_one, and reports each end to the observer
// itself. The count of key-downs goes out through the pointer.
std::vector<std::pair<ClockUnits, ScreenState>> opening(const std::function<void(VirtualHost&)>& keys,
                                                        std::uint64_t* key_downs) {
  test::VirtualMachine vm;
  SceneEnds watch;
  watch.vh = &vm.vh;
  watch.m = &vm.m;
  keys(vm.vh);
  vm.run([&](Machine& m) {
    for (const Scene& scene : scene_list) {
      scene.run(m);
      watch.scene_ended(scene.name);
      // Comes after the scene's end is noted, so story_one is the last entry. The names are
      // compared as text, not as pointers.
      if (std::string(scene.name) == "story_one") break;
    }
  });
  *key_downs = vm.vh.key_downs();
  return watch.ends;
}

TEST(ViewerPause, ThePaceStandsStillTooAndTheShowGoesOnAsItWas) {
  std::uint64_t plain_keys = 0, paused_keys = 0;
  const auto plain = opening([](VirtualHost&) {}, &plain_keys);
  const auto paused = opening(
      [](VirtualHost& vh) {
        vh.press_at(2.0, pause_key);
        vh.press_at(7.0, test::key_escape);  // would quit, were it the show's
      },
      &paused_keys);
  ASSERT_EQ(paused.size(), plain.size()) << "Escape ended the pause and did not quit";
  // Also keeps the loop below from passing on two empty lists.
  ASSERT_EQ(plain.size(), 4u);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // The pause lasts 5 s: a scene that ends at 3 s in the plain run must end at 8 s here, while
    // one that ends before 2 s does not move.
    const ClockUnits shift = plain[i].first < at(2.0) ? 0 : at(7.0) - at(2.0);
    EXPECT_EQ(paused[i].first, plain[i].first + shift) << i;
    EXPECT_EQ(paused[i].second.pixels, plain[i].second.pixels) << i;
  }
  EXPECT_EQ(paused_keys, 0u);
}

// Contrasts the two uses of the key: with Ctrl it reaches the show and counts as a key-down; alone
// it only holds the clock.
TEST(ViewerPause, CtrlPauseIsCtrlBreakForTheShow) {
  test::VirtualMachine vm;
  vm.vh.press_at(0.5, pause_key, Modifiers{false, true});
  vm.run([&](Machine& m) {
    m.system.pause_seconds(2);
    EXPECT_NEAR(vm.vh.seconds(), 0.5, 0.001) << "its key-down cuts the pause short";
    EXPECT_EQ(m.system.poll_key(), KeyString::none()) << "Ctrl+Break's empty entry is dropped";
  });
  EXPECT_EQ(vm.vh.key_downs(), 1u);

  // A second machine, so that its clock and its key count start afresh.
  test::VirtualMachine held;
  held.vh.press_at(0.5, pause_key);
  held.vh.press_at(1.0, test::key_a);
  held.run([&](Machine& m) {
    m.system.pause_seconds(2);
    // The hold lasts from 0.5 s to 1.0 s, so 2 s of pause end at 2.5 s. The A that ended it does
    // not cut the pause short.
    EXPECT_NEAR(held.vh.seconds(), 2.5, 0.06) << "two seconds of ticks, half a second held";
    EXPECT_EQ(m.system.poll_key(), KeyString::none());
  });
}

}  // namespace
}  // namespace vespera
