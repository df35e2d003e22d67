// The real-time pace on a fake clock: every wait, tick and deadline to the nanosecond.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "helpers.hpp"
#include "platform/music_clock.hpp"
#include "platform/real_time_pace.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "sequence/intro.hpp"
#include "sequence/machine.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

// A host whose clock moves only when the pace waits: to the very time it waits for, or,
// asked to look again soon, a millisecond on. Its music ticks come
// from the clock, every passes_on_every-th passing a system tick on, as the player's
// tune ticks do.
class FakeClockHost final : public PacedHost {
 public:
  std::int64_t now_ns() const override { return clock_ns; }
  int take_passed_on_ticks() override {
    if (music_running) {
      for (const std::int64_t due = music_ticks_in_ns(clock_ns - music_start_ns); music_ticks < due;) {
        ++music_ticks;
        if (passes_on_every > 0 && music_ticks % passes_on_every == 0) ++passed_on;
      }
    }
    const int n = passed_on;
    passed_on = 0;
    return n;
  }
  TimerState take_timer_state() override {
    const TimerState state{music_running, restarted_ns};
    restarted_ns = -1;
    return state;
  }
  void system_tick() override { tick_times_ns.push_back(clock_ns); }
  int service_events(bool) override {
    const int n = keys;
    keys = 0;
    return n;
  }
  std::uint64_t music_ticks_run() const override { return static_cast<std::uint64_t>(music_ticks); }
  void wait_until(ClockUnits now, ClockUnits until, bool for_event) override {
    ++waits;
    clock_ns += until > now ? ns_from_units(until - now) : 1'000'000;
    if (!for_event) ++work_waits;
  }

  void start_music() {
    music_running = true;
    music_start_ns = clock_ns;
    music_ticks = 0;
  }
  void stop_music() {
    music_running = false;
    restarted_ns = clock_ns;
  }

  std::int64_t clock_ns = 5'000'000'000;  // any origin
  std::vector<std::int64_t> tick_times_ns;
  int waits = 0;
  int work_waits = 0;
  int keys = 0;
  bool music_running = false;
  std::int64_t music_start_ns = 0;
  std::int64_t music_ticks = 0;
  int passes_on_every = 0;
  int passed_on = 0;
  std::int64_t restarted_ns = -1;
};

constexpr ClockUnits ms(std::int64_t n) { return units_from_ns(n * 1'000'000); }
// A wait of whole nanoseconds may end a unit short of its time; the next ends on it.
constexpr std::int64_t rounding_ns = 1;
#define EXPECT_AT_NS(got, want) EXPECT_LE(std::abs((got) - (want)), rounding_ns) << (got) << " ns, not " << (want)

struct Paced {
  Paced() { pace.restart_at(0); }
  FakeClockHost host;
  RealTimePace pace{host, ms(2)};
  const std::int64_t origin_ns = host.clock_ns;
  std::int64_t ns_since_start() const { return host.clock_ns - origin_ns; }
};

TEST(RealTimePace, ChargedWorkEndsExactlyAtItsDeadline) {
  struct Case {
    const char* what;
    double speed;
    std::vector<ClockUnits> costs;
    ClockUnits deadline;
    ClockUnits clock;  // the clock at the end, in show time
  };
  const Case cases[] = {
      {"one second of work", 1.0, {units_per_second}, units_per_second, units_per_second},
      {"twice as fast", 2.0, {units_per_second}, units_per_second / 2, units_per_second / 2},
      {"half the pace", 0.5, {ms(30)}, 2 * ms(30), 2 * ms(30)},
      // Less than the smallest sleep: no wait until the work adds up to it.
      {"small steps", 1.0, {ms(1), ms(1) / 2}, ms(1) * 3 / 2, 0},
      {"small steps adding up", 1.0, {ms(1), ms(1) / 2, ms(1)}, ms(1) * 5 / 2, ms(1) * 5 / 2},
      // The fractions of a unit the speed leaves are carried on: 3 units at speed 2,
      // a thousand times, are 1500 units, not 1000.
      {"fractions carried", 2.0, std::vector<ClockUnits>(1000, 3), 1500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Paced p;
    p.pace.set_speed(c.speed);
    for (const ClockUnits cost : c.costs) p.pace.charge(cost);
    EXPECT_EQ(p.pace.deadline(), c.deadline);
    EXPECT_EQ(p.ns_since_start(), ns_from_units(c.clock));
    EXPECT_EQ(p.pace.now(), c.clock);
  }
}

TEST(RealTimePace, WorkFarBehindTheClockStartsAgainAtTheLagLimit) {
  Paced p;
  p.host.clock_ns += 1'000'000'000;  // a second lost (a slow frame, a stopped process)
  // Charged work catches up with at most the lag limit behind the clock: 10 ms of work
  // is within it and waits not at all; 60 ms reach 10 ms beyond the clock.
  p.pace.charge(ms(10));
  EXPECT_EQ(p.host.waits, 0);
  EXPECT_EQ(p.pace.deadline(), units_per_second - real_time_max_lag);
  p.pace.charge(ms(60));
  EXPECT_EQ(p.pace.deadline(), units_per_second - real_time_max_lag + ms(60));
  EXPECT_EQ(p.ns_since_start(), 1'010'000'000);
  // Within the limit, the work races: a deadline 30 ms behind is kept, not moved.
  Paced q;
  q.pace.charge(ms(100));
  q.host.clock_ns += 30'000'000;
  q.pace.charge(ms(10));
  EXPECT_EQ(q.pace.deadline(), ms(110));
  EXPECT_EQ(q.host.waits, 1) << "only the first charge waited";
}

TEST(RealTimePace, SystemTicksComeOnTheirPeriodWhileNoMusicRuns) {
  Paced p;
  // Waiting for events: each wait ends at a system tick, exactly on its time.
  for (int i = 0; i < 18; ++i) p.pace.wait_for_event();
  ASSERT_EQ(p.host.tick_times_ns.size(), 18u);
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_AT_NS(p.host.tick_times_ns[i] - p.origin_ns,
                 ns_from_units(static_cast<ClockUnits>(i + 1) * system_tick_units));
  }
  // Waiting is not work: the next charge counts from the end of the wait.
  EXPECT_EQ(p.pace.deadline(), 18 * system_tick_units);
  // One second of work brings the 18 ticks of its second, at the latest by its end.
  Paced q;
  q.pace.charge(units_per_second);
  EXPECT_EQ(q.host.tick_times_ns.size(), 18u);
  EXPECT_EQ(q.pace.next_system_tick(), 19 * system_tick_units);
}

TEST(RealTimePace, AKeyOrAMusicTickEndsAWait) {
  Paced p;
  p.host.keys = 1;
  p.pace.wait_for_event();
  EXPECT_EQ(p.ns_since_start(), 0) << "the key was there already";

  // While the music runs, the system ticks are the music's to pass on; the wait ends
  // at the first music tick, the host looking again every millisecond.
  Paced m;
  m.host.start_music();
  m.host.passes_on_every = 32;
  m.pace.wait_for_event();
  EXPECT_EQ(m.host.music_ticks, 1);
  EXPECT_EQ(m.ns_since_start(), 2'000'000) << "a music tick is 1.7 ms";
  EXPECT_TRUE(m.host.tick_times_ns.empty());
  // A second of music: 582 music ticks, the 18 system ticks they passed on, none of the
  // host's own count.
  m.pace.charge(units_per_second);
  EXPECT_EQ(m.host.music_ticks, music_ticks_in_ns(1'002'000'000));
  EXPECT_EQ(m.host.tick_times_ns.size(), 18u);
}

TEST(RealTimePace, SystemTicksGoOnOnePeriodAfterTheMusicStopped) {
  Paced p;
  p.host.start_music();
  p.pace.charge(ms(700));  // the system ticks' own time lies a dozen periods back
  ASSERT_TRUE(p.host.tick_times_ns.empty());
  p.host.stop_music();
  const std::int64_t stopped = p.host.clock_ns;
  p.host.clock_ns += 1'000'000;
  p.pace.deliver_due_events();
  EXPECT_TRUE(p.host.tick_times_ns.empty()) << "no burst of the ticks the music held";
  p.pace.wait_for_event();
  ASSERT_EQ(p.host.tick_times_ns.size(), 1u);
  EXPECT_AT_NS(p.host.tick_times_ns[0], stopped + ns_from_units(system_tick_units));
  // The restart is read with the state that reports the music stopped: a stale
  // reading of "running" delivers nothing, and the restart comes with the next.
  Paced q;
  q.host.start_music();
  q.pace.charge(ms(700));
  q.host.music_running = false;  // stopped, the restart time not yet told
  q.host.restarted_ns = -1;
  q.pace.deliver_due_events();
  EXPECT_EQ(q.host.tick_times_ns.size(), 12u) << "without the restart time the held ticks come at once";
}

TEST(RealTimePace, AHoldMovesEveryShowTimeOn) {
  Paced p;
  p.pace.charge(ms(30));
  p.host.clock_ns += 2'000'000'000;  // the viewer's pause
  p.pace.hold(2'000'000'000);
  EXPECT_EQ(p.pace.now(), ms(30));
  p.pace.wait_for_event();
  ASSERT_EQ(p.host.tick_times_ns.size(), 1u);
  EXPECT_AT_NS(p.host.tick_times_ns[0] - p.origin_ns, 2'000'000'000 + ns_from_units(system_tick_units));
}

TEST(RealTimePace, RestartingAtAShowTimeCarriesOnFromThere) {
  Paced p;
  p.pace.charge(ms(500));
  const ClockUnits scene = 40 * units_per_second;
  p.pace.restart_at(scene);
  EXPECT_EQ(p.pace.now(), scene);
  EXPECT_EQ(p.pace.deadline(), scene);
  p.pace.charge(ms(20));
  EXPECT_EQ(p.ns_since_start(), 520'000'000);
  EXPECT_EQ(p.host.tick_times_ns.size(), 9u) << "no ticks for the time jumped over";
  p.pace.wait_for_event();
  EXPECT_AT_NS(p.host.tick_times_ns.back() - p.origin_ns, 500'000'000 + ns_from_units(system_tick_units));
  // The system ticks' phase given, as the full run had it there.
  Paced q;
  q.pace.restart_at(scene, scene + ms(5));
  q.pace.wait_for_event();
  EXPECT_AT_NS(q.ns_since_start(), 5'000'000);
  EXPECT_EQ(q.pace.next_system_tick(), scene + ms(5) + system_tick_units);
}

// The show's own time on the real-time pace, on a fake clock: the player and the pauses
// over a TimeBase and Keyboard made of the pace, the music ticks counted from the clock
// as the window's timer thread counts them (here on the script's thread), the screen
// and the console from the virtual host.
class FakeClockTime final : public TimeBase, public Keyboard, private PacedHost {
 public:
  FakeClockTime() { pace_.restart_at(0); }
  Host host() { return Host{screen_host_, screen_host_, *this, *this, screen_host_}; }

  void attach(EventSink& sink) override { sink_ = &sink; }
  void detach() override { sink_ = nullptr; }
  void charge(ClockUnits cost) override { pace_.charge(cost); }
  void deliver_due_events() override { pace_.deliver_due_events(); }
  void wait_for_event() override { pace_.wait_for_event(); }
  void set_music_ticks(bool running) override {
    if (running == music_running_) return;
    music_running_ = running;
    if (running) {
      clock_ticks_.restart(clock_ns_);
    } else {
      restarted_ns_ = clock_ns_;
    }
  }
  void hold_ticks() override {}
  void release_ticks() override {}
  std::optional<KeyCode> take_key() override {
    pace_.service(false);
    return queue_.pop();
  }

  // A key goes down when the clock reaches at_ns (from the start).
  void press_at(std::int64_t at_ns, PhysicalKey key) { keys_.push_back({at_ns, key}); }
  std::int64_t elapsed_ns() const { return clock_ns_; }
  std::uint64_t music_ticks() const { return music_ticks_; }
  std::uint64_t system_ticks() const { return system_ticks_; }
  const std::string& final_text() const { return screen_host_.final_text(); }

 private:
  std::int64_t now_ns() const override { return clock_ns_; }
  int take_passed_on_ticks() override {
    clock_ticks_.run_due(
        clock_ns_, [this] { return music_running_; },
        [this] {
          ++music_ticks_;
          if (sink_ != nullptr && sink_->music_tick()) ++passed_on_;
        });
    const int n = passed_on_;
    passed_on_ = 0;
    return n;
  }
  TimerState take_timer_state() override {
    const TimerState state{music_running_, restarted_ns_};
    restarted_ns_ = -1;
    return state;
  }
  void system_tick() override {
    ++system_ticks_;
    if (sink_ != nullptr) sink_->system_tick();
  }
  int service_events(bool) override {
    int delivered = 0;
    while (next_key_ < keys_.size() && keys_[next_key_].first <= clock_ns_) {
      if (sink_ != nullptr) sink_->key_down();
      if (const auto code = translate_key(keys_[next_key_].second, {})) queue_.push(*code);
      ++next_key_;
      ++delivered;
    }
    return delivered;
  }
  std::uint64_t music_ticks_run() const override { return music_ticks_; }
  // As the window's waits: to the time asked for, or at least a millisecond.
  void wait_until(ClockUnits now, ClockUnits until, bool) override {
    clock_ns_ += until > now ? ns_from_units(until - now) : 1'000'000;
  }

  VirtualHost screen_host_{};
  RealTimePace pace_{*this, ms(2)};
  EventSink* sink_ = nullptr;
  std::int64_t clock_ns_ = 0;
  bool music_running_ = false;
  ClockTicks clock_ticks_{};
  std::int64_t restarted_ns_ = -1;
  int passed_on_ = 0;
  std::uint64_t music_ticks_ = 0;
  std::uint64_t system_ticks_ = 0;
  std::vector<std::pair<std::int64_t, PhysicalKey>> keys_;
  std::size_t next_key_ = 0;
  KeyQueue queue_{};
};

constexpr std::int64_t music_tick_ns(std::int64_t n) { return n * 2048 * 1'000'000'000 / pit_clock_hz; }

TEST(RealTimePace, TheJinglesForegroundWaitEndsInItsSixthNote) {
  FakeClockTime time;
  Host host = time.host();
  Machine m(host);
  m.system.init_system();
  m.player.play_music(tunes::jingle);
  // 818 music ticks in (1.40 s): the wait looks every millisecond, so it ends within
  // one of the tick.
  EXPECT_EQ(time.music_ticks(), 818u);
  EXPECT_GE(time.elapsed_ns(), music_tick_ns(818));
  EXPECT_LT(time.elapsed_ns(), music_tick_ns(818) + 1'000'000);
  m.system.run_shutdown();
}

TEST(RealTimePace, PausesLastTheirSystemTicks) {
  FakeClockTime time;
  Host host = time.host();
  Machine m(host);
  m.system.init_system();
  // One second is 18 system ticks, each on its time.
  m.system.pause_seconds(1);
  EXPECT_EQ(time.system_ticks(), 18u);
  EXPECT_AT_NS(time.elapsed_ns(), ns_from_units(18 * system_tick_units));
  // During music the system ticks are the music's: every 32nd music tick passes one on
  // (the first of them where the player's chain count falls), none of the host's own.
  m.player.play_music("MB ML O2 C1 C1");
  const std::int64_t before = time.elapsed_ns();
  const std::uint64_t music_before = time.music_ticks();
  m.system.pause_seconds(1);
  const std::uint64_t music = time.music_ticks() - music_before;
  EXPECT_EQ(time.system_ticks(), 36u);
  EXPECT_GT(music, 17u * 32u);
  EXPECT_LE(music, 18u * 32u);
  const std::int64_t paused = time.elapsed_ns() - before;
  EXPECT_GE(paused, music_tick_ns(static_cast<std::int64_t>(music)) - 1'000'000);
  EXPECT_LT(paused, music_tick_ns(static_cast<std::int64_t>(music)) + 1'000'000);
  m.system.run_shutdown();
}

TEST(RealTimePace, AKeyEndsAPauseAtItsPress) {
  FakeClockTime time;
  Host host = time.host();
  Machine m(host);
  m.system.init_system();
  time.press_at(300'000'000, PhysicalKey{scan::left_shift, false});
  m.system.pause_seconds(0);  // until a key
  // The wait for the next system tick ends at the tick, where the key is seen.
  EXPECT_EQ(time.system_ticks(), 6u) << "the ticks of the 300 ms before it";
  EXPECT_AT_NS(time.elapsed_ns(), ns_from_units(6 * system_tick_units));
  EXPECT_EQ(m.system.poll_key(), KeyString::none()) << "Shift ends the pause and queues nothing";
  m.system.run_shutdown();
}

// The whole show on the pace, to its end or to an Escape.
struct PacedShow {
  explicit PacedShow(std::int64_t escape_at_ns = -1) {
    if (escape_at_ns >= 0) time.press_at(escape_at_ns, PhysicalKey{scan::escape, false});
    status = run_show(m);
  }
  FakeClockTime time;
  Host host = time.host();
  Machine m{host};
  int status = -1;
};

TEST(RealTimePace, TheWholeShowLastsWhatItsWorkAndWaitsCost) {
  test::VirtualMachine virtual_run;
  virtual_run.run([](Machine& m) { run_intro(m); });
  const PacedShow paced;
  EXPECT_EQ(paced.status, 0);
  EXPECT_EQ(paced.time.final_text().rfind("\nBye!!!", 0), 0u);
  // The virtual run's 105 s, to the millisecond a wait during music looks again after.
  EXPECT_LT(std::abs(paced.time.elapsed_ns() - ns_from_units(virtual_run.vh.now())), 1'000'000);
}

TEST(RealTimePace, EscapeEndsTheShowAtOnce) {
  const PacedShow paced(10'000'000'000);
  EXPECT_EQ(paced.status, 0);
  EXPECT_EQ(paced.time.final_text(), "\nQu¡TTeR!!!\n\n");
  // Seen at the show's next poll, within its frame: the quit's text follows at once.
  EXPECT_LT(paced.time.elapsed_ns(), 10'050'000'000);
}

}  // namespace
}  // namespace vespera
