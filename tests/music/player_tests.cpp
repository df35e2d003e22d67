// The note queue and the player, timed in music ticks on the virtual host, and the
// sound it makes.
#include <gtest/gtest.h>

#include "audio_analysis.hpp"
#include "helpers.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

using test::music_tick_seconds;
using test::VirtualMachine;

// Strings go through play_music into the NoteQueue, and the virtual host's music ticks take the
// entries out again and drive the speaker. Time moves only as the code waits or is charged for
// work, so the tests can compare exact tick counts. This helper lets events pass until the player
// stops by itself, which it does after the last queued entry, including a final gap. The sound
// tests go one step further and examine the samples captured from the same run.
void wait_until_silent(Machine& m) {
  while (m.player.state.running) m.host.time.wait_for_event();
}

// The 100 rounds send 500 bytes through a queue that is full at 190, so entries have to reuse
// earlier space. Ticks and divisor change each round, so a stale or misplaced entry would not
// compare equal.
TEST(NoteQueue, FiveByteEntriesWrapAroundTheRing) {
  NoteQueue q;
  q.obtain();
  for (int round = 0; round < 100; ++round) {
    const NoteEntry e{round % 2 == 0, static_cast<std::uint16_t>(300 + round),
                      static_cast<std::uint16_t>(1000 + round)};
    q.push(e);
    EXPECT_EQ(q.used_bytes(), 5u);
    EXPECT_EQ(q.pop(), e);
  }
  int accepted = 0;
  while (q.can_accept()) {
    q.push({});
    ++accepted;
  }
  EXPECT_EQ(accepted, 38);
  EXPECT_EQ(q.used_bytes(), 190u);
}

TEST(Player, TheJingleInTheForeground) {
  VirtualMachine vm;
  std::vector<std::pair<ClockUnits, bool>> speaker;
  vm.watch.tone = [&](ClockUnits t, std::uint16_t, bool on) {
    // Only changes between on and off are recorded; a new divisor while the speaker stays on adds
    // nothing.
    if (speaker.empty() || speaker.back().second != on) speaker.emplace_back(t, on);
  };
  vm.run([&](Machine& m) {
    const ClockUnits t0 = vm.vh.now();
    const auto ticks0 = vm.vh.music_ticks();
    // A foreground string returns as soon as player_busy is false, not when the sound ends. That
    // happens with the seventh note still waiting and one tick of the sixth left. A note takes 123
    // ticks and its gap 16, together 139.
    m.player.play_music(tunes::jingle);
    // Back in the last tick of the sixth note: 1 + 5 x 139 + 122 ticks after the start.
    EXPECT_EQ(vm.vh.music_ticks() - ticks0, 818u);
    EXPECT_NEAR(seconds_from_units(vm.vh.now() - t0), 1.40, 0.01);
    EXPECT_TRUE(vm.vh.speaker_on());
    EXPECT_FALSE(m.player.player_busy());
    wait_until_silent(m);
    // The last entry is a gap: it ends at tick 974, where the speaker goes off.
    EXPECT_EQ(vm.vh.music_ticks() - ticks0, 974u);
    EXPECT_NEAR((974 - 818) * music_tick_seconds, 0.27, 0.01);
    // Seven notes give just one switch on and one off, because gaps are played as a tone too high
    // to hear rather than by switching the speaker off. The size must be right before the elements
    // are read.
    ASSERT_EQ(speaker.size(), 3u) << "off at start-up, on, off";
    EXPECT_EQ(speaker[1].first, t0);
    EXPECT_EQ(speaker[2].first - t0, 974 * music_tick_units);
    EXPECT_FALSE(vm.vh.music_ticks_running()) << "the timer is back at the system tick";
  });
  EXPECT_EQ(vm.status, 0);
}

TEST(Player, TheShowsBackgroundTunes) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.player.play_music(tunes::jingle);
    wait_until_silent(m);

    // The first tune does not fit: it holds the script until its last entry finds room.
    ClockUnits t0 = vm.vh.now();
    m.player.play_music(tunes::first_tune);
    EXPECT_NEAR(seconds_from_units(vm.vh.now() - t0), 6.66, 0.02);
    // A string too long for the queue returns when its last entry has been accepted, which leaves
    // the queue full at 38 entries.
    EXPECT_EQ(m.player.queue.used_bytes(), 38u * 5u) << "172 - 38: the 134th entry is sounding";
    ClockUnits t1 = vm.vh.now();
    wait_until_silent(m);
    EXPECT_NEAR(seconds_from_units(vm.vh.now() - t1), 2.0, 0.05);

    // The star tune fits: back at once, and it all plays while the script goes on.
    t0 = vm.vh.now();
    m.player.play_music(tunes::star_tune);
    // Exact equality is intended: 20 entries fit into the empty queue, so the call takes no
    // virtual time.
    EXPECT_EQ(vm.vh.now(), t0);
    EXPECT_EQ(m.player.queue.used_bytes(), 20u * 5u);
    wait_until_silent(m);
    EXPECT_NEAR(seconds_from_units(vm.vh.now() - t0), 3.44, 0.01);

    // The arpeggio holds the script for about 1.93 s; 2.54 s of it are left then.
    t0 = vm.vh.now();
    // The 46 entries exceed the 38 places, so some must start before the call can return. The two
    // measured parts add up to the whole length, 1.93 + 2.54 = 4.47 s.
    m.player.play_music(tunes::arpeggio);
    EXPECT_NEAR(seconds_from_units(vm.vh.now() - t0), 1.93, 0.01);
    t1 = vm.vh.now();
    wait_until_silent(m);
    EXPECT_NEAR(seconds_from_units(vm.vh.now() - t1), 2.54, 0.01);
  });
  EXPECT_EQ(vm.status, 0);
}

TEST(Player, AFullQueueAcceptsAgainOnceAnEntryStarts) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    for (int i = 0; i < 38; ++i) ASSERT_TRUE(m.player.queue_entry({true, 10, 440}));
    EXPECT_FALSE(m.player.queue_entry({true, 10, 440}));
    EXPECT_EQ(m.player.state.counted_waiting, 38);
    m.player.start_player();
    // start_player takes nothing out of the queue itself; room appears only when a music tick
    // starts an entry.
    EXPECT_FALSE(m.player.queue_entry({true, 10, 440})) << "nothing has started yet";
    m.host.time.wait_for_event();  // the first music tick starts the first entry
    EXPECT_EQ(m.player.state.counted_waiting, 37);
    // 10 units last 10 + 5 = 15 ticks.
    EXPECT_EQ(m.player.state.ticks_remaining, 15);
    EXPECT_TRUE(m.player.queue_entry({true, 10, 440}));
    // Starting one entry freed exactly one place, and the push above has used it.
    EXPECT_FALSE(m.player.queue_entry({true, 10, 440}));
  });
}

// The two limits work separately: either counter at two is enough, while one of each, as in
// busy(1, 1), is not.
TEST(Player, BusyMeansTwoCountedWaitingOrTwoTicksLeft) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    auto busy = [&](std::uint16_t waiting, std::uint16_t remaining) {
      m.player.state.counted_waiting = waiting;
      m.player.state.ticks_remaining = remaining;
      return m.player.player_busy();
    };
    EXPECT_FALSE(busy(0, 0));
    EXPECT_FALSE(busy(1, 1));
    EXPECT_TRUE(busy(2, 0));
    EXPECT_TRUE(busy(0, 2));
    EXPECT_TRUE(busy(1, 2));
    // The counters were set by hand with no entries behind them, so they go back to zero before
    // the body ends.
    busy(0, 0);
  });
}

TEST(Player, QueueEntryDivisorsAndTicks) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.player.queue_entry({true, 200, 440});
    m.player.queue_entry({false, 50000, 0});
    // 200 units become 300 ticks, and the divisor is 1193180 / 440 = 2711.8 cut to 2711.
    EXPECT_EQ(m.player.queue.pop(), (NoteEntry{true, 300, 2711}));
    // 50000 units would be 75000 ticks, too many for sixteen bits, so the count stops at 65535
    // instead of wrapping.
    EXPECT_EQ(m.player.queue.pop(), (NoteEntry{false, 65535, 18})) << "a rest is the silent 66 kHz tone";
    try {
      // 36 Hz would need a divisor of 33143 and is refused with an exception; 37 Hz, at 32248, is
      // the lowest frequency accepted.
      m.player.queue_entry({true, 10, 36});
      ADD_FAILURE() << "36 Hz was queued";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.number, ErrorNumber::illegal_function_call);
    }
    m.player.queue_entry({true, 10, 37});
  });
}

TEST(Player, PausesKeepTheirTicksWhileMusicPlays) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    // The call returns with about two seconds of music still queued, enough to outlast the
    // one-second pause measured below.
    m.player.play_music(tunes::first_tune);
    const auto sys0 = vm.vh.system_ticks(), music0 = vm.vh.music_ticks();
    const double t0 = vm.vh.seconds();
    m.system.pause_seconds(1);
    EXPECT_EQ(vm.vh.system_ticks() - sys0, 18u);
    // A system tick is 32 music ticks. The pause can begin partway through a system tick, so the
    // first of the 18 may be cut short and the count lies between 544 and 576.
    EXPECT_GE(vm.vh.music_ticks() - music0, 17u * 32u);
    EXPECT_LE(vm.vh.music_ticks() - music0, 18u * 32u);
    EXPECT_NEAR(vm.vh.seconds() - t0, 0.97, 0.03);
    EXPECT_TRUE(m.player.state.running) << "the music goes on";
  });
}

TEST(Player, EscapeDuringAHeldTuneQuitsAtTheNextPollAndCutsTheTuneOff) {
  VirtualMachine vm;
  // The key arrives while play_music is still holding the script, and is acted on only when
  // check_escape polls after the call has returned.
  vm.vh.press_at(1.0, test::key_escape);
  double returned = 0;
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    m.player.play_music(tunes::first_tune);
    returned = vm.vh.seconds();
    check_escape(m);
    // Reached only if check_escape returns; on Escape it leaves the body, and run turns that into
    // status 0.
    ADD_FAILURE() << "Escape did not quit";
  });
  EXPECT_NEAR(returned, 6.68, 0.05);
  EXPECT_EQ(vm.status, 0);
  EXPECT_FALSE(vm.vh.speaker_on());
  EXPECT_FALSE(vm.m.player.state.running);
  EXPECT_EQ(vm.vh.final_text(), "\nQu¡TTeR!!!\n\n");
}

TEST(Player, AForegroundStringAfterABackgroundTuneWaits) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.player.play_music(tunes::first_tune);
    // "MF" holds no notes, so any waiting is for the background tune: the call returns once at
    // most one counted entry waits and at most one tick is left, with the music still running.
    m.player.play_music("MF");
    EXPECT_FALSE(m.player.player_busy());
    EXPECT_LE(m.player.state.counted_waiting, 1);
    EXPECT_LE(m.player.state.ticks_remaining, 1);
    EXPECT_TRUE(m.player.state.running);
  });
}

// T20 is below the lowest tempo, and the error is raised when the reader reaches it, after C, D
// and E were handed out. The run ends with status 1 and the speaker off.
TEST(Player, ErrorsInAStringEndTheProgramBeforeAnythingLaterIsQueued) {
  VirtualMachine vm;
  vm.run([&](Machine& m) { m.player.play_music("MB CDE T20 FGA"); });
  EXPECT_EQ(vm.status, 1);
  EXPECT_EQ(vm.vh.error_text(), "Unzulässiger Funktionsaufruf\nplay_music: tempo 20\n");
  EXPECT_FALSE(vm.vh.speaker_on());
}

TEST(Sound, TheJingleRenderedSampleExact) {
  VirtualMachine vm;
  vm.vh.capture_audio(audio_rate_hz);
  vm.run([&](Machine& m) {
    m.player.play_music(tunes::jingle);
    wait_until_silent(m);
    // A tenth of a second of extra time lets the capture run on past the last tone.
    m.host.time.charge(units_per_second / 10);
  });
  const auto tones = test::find_tones(vm.vh.audio(), audio_rate_hz);
  ASSERT_EQ(tones.size(), 7u);
  test::expect_jingle(tones);
  EXPECT_NEAR(tones[0].start_seconds, music_tick_seconds, 0.002) << "the first entry starts at the first tick";
}

TEST(Sound, SilenceIsSilentAndTheLevelIsComfortable) {
  VirtualMachine vm;
  vm.vh.capture_audio(audio_rate_hz);
  vm.run([&](Machine& m) {
    m.host.time.charge(units_per_second / 5);
    // The string starts with a rest and then plays the highest and lowest notes, B of octave 6
    // (7902 Hz) and C of octave 0 (65 Hz), so the level is checked at both ends of the range.
    m.player.play_music("MB P4 ML O6 B4 O0 C4");
    wait_until_silent(m);
    m.host.time.charge(units_per_second / 5);
  });
  const auto& a = vm.vh.audio();
  int peak = 0;
  for (const std::int16_t s : a) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 4000);
  EXPECT_LT(peak, 16384) << "well below full scale";
  for (std::size_t i = 0; i < audio_rate_hz / 5; ++i) EXPECT_EQ(a[i], 0);
  // Only the last tenth of a second is checked, half of the silence charged after the music, which
  // leaves time for the sound to settle.
  for (std::size_t i = a.size() - audio_rate_hz / 10; i < a.size(); ++i) EXPECT_EQ(a[i], 0);
  // No click where the speaker switches: no step between neighbours near full size.
  int largest_step = 0;
  for (std::size_t i = 1; i < a.size(); ++i) largest_step = std::max(largest_step, std::abs(a[i] - a[i - 1]));
  // A jump straight from one extreme to the other would be 2 x peak, so the strict comparison
  // rules that out between neighbouring samples.
  EXPECT_LT(largest_step, 2 * peak);
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// Each call uses a new machine and the same steps, so the recordings differ only in volume and can
// be compared sample by sample.
std::vector<std::int16_t> jingle_at_volume(int percent) {
  VirtualMachine vm;
  vm.vh.set_volume(percent);
  vm.vh.capture_audio(48000);
  vm.run([&](Machine& m) {
    m.player.play_music(tunes::jingle);
    wait_until_silent(m);
    m.host.time.charge(units_per_second / 10);
  });
  return vm.vh.audio();
}

TEST(Sound, VolumeFiftyHalvesEverySampleOfTheJingle) {
  const auto full = jingle_at_volume(100), half = jingle_at_volume(50), none = jingle_at_volume(0);
  // Equal lengths are required first because one index runs over all three recordings.
  ASSERT_EQ(full.size(), half.size());
  ASSERT_EQ(full.size(), none.size());
  int peak_full = 0, peak_half = 0, worst = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    peak_full = std::max(peak_full, std::abs(static_cast<int>(full[i])));
    peak_half = std::max(peak_half, std::abs(static_cast<int>(half[i])));
    // Halving an odd sample has to round: 7 becomes 3 or 4, and twice that is 1 away from 7. A
    // larger difference would mean a wrong scale or shifted samples.
    worst = std::max(worst, std::abs(2 * half[i] - full[i]));
    ASSERT_EQ(none[i], 0) << i;
  }
  EXPECT_GT(peak_full, 4000);
  EXPECT_NEAR(peak_half, peak_full / 2, 1);
  EXPECT_LE(worst, 1) << "each sample half of the full one, to the rounding";
  EXPECT_EQ(test::find_tones(half, 48000).size(), 7u) << "the same seven notes, quieter";
}

}  // namespace
}  // namespace vespera
