#pragma once
// The real-time pace, once for every host that plays on a clock: the show's charged
// work turned into waiting, the lag limit, the system ticks counted from the clock
// while no music drives the timer (and from the moment the music stopped), the ticks
// the music ticks pass on, and the events a wait ends on. The host brings the clock,
// its tick source, its own events and its way of waiting (a sleep in the window, a
// yield to the page); the pace itself knows no platform, so a fake clock tests it.
#include <cstdint>

#include "base/pace.hpp"

namespace vespera {

// What the pace asks of its host. All of it on the show's thread, except now_ns, which
// the host may read anywhere.
class PacedHost {
 public:
  virtual ~PacedHost() = default;
  // The monotonic clock, in nanoseconds from any origin.
  virtual std::int64_t now_ns() const = 0;
  // The system ticks the music ticks have passed on since the last call.
  virtual int take_passed_on_ticks() = 0;
  // The timer as the tick source last left it: whether the music ticks run, and when it
  // went back to the system tick (a now_ns reading; -1 when that is no news).
  struct TimerState {
    bool music_running = false;
    std::int64_t system_ticks_restarted_ns = -1;
  };
  virtual TimerState take_timer_state() = 0;
  // One system tick for the show.
  virtual void system_tick() = 0;
  // The host's own events and, where one is due, a frame: how many events reached the
  // show. force: look now, whatever the host's own rhythm of looking.
  virtual int service_events(bool force) = 0;
  // Every music tick that has run so far, counted: a wait for an event ends on one.
  virtual std::uint64_t music_ticks_run() const = 0;
  // Waits until show time `until` at most (sooner is fine: a frame, an event). for_event:
  // the show waits for an event, not for its work to be done.
  virtual void wait_until(ClockUnits now, ClockUnits until, bool for_event) = 0;
};

class RealTimePace {
 public:
  // min_lead: the work waits only once it is at least this far ahead of the clock.
  RealTimePace(PacedHost& host, ClockUnits min_lead) : host_(host), min_lead_(min_lead) {}

  // The pace factor (2 = twice as fast); music and pauses keep their own time.
  void set_speed(double factor) { factor_.speed = factor; }

  // Show time now, by the clock.
  ClockUnits now() const;
  // The show is at show_time now: the clock counts from here, the work's deadline is
  // now, and the system ticks go on at next_system_tick (one period on, by default).
  void restart_at(ClockUnits show_time, ClockUnits next_system_tick = -1);
  // The viewer held the show for held_ns: every show time moves on by as much.
  void hold(std::int64_t held_ns) { start_ns_ += held_ns; }

  // Charges the cost of work, then waits while the modelled PC would still be busy; a
  // deadline further behind the clock than the lag limit starts again from there.
  void charge(ClockUnits cost);
  // Delivers what is due, at once; the work's pace goes on from now.
  void deliver_due_events();
  // Waits until something reaches the show: a tick, a key, a music tick.
  void wait_for_event();
  // Delivers the ticks that are due, then the host's events; returns how many.
  int service(bool force);

  ClockUnits deadline() const { return deadline_; }
  ClockUnits next_system_tick() const { return next_system_tick_; }
  bool music_running() const { return music_running_; }

 private:
  PacedHost& host_;
  ClockUnits min_lead_;
  std::int64_t start_ns_ = 0;  // the clock's reading at show time 0
  ClockUnits deadline_ = 0;    // charged time, in show time
  PaceFactor factor_{};
  ClockUnits next_system_tick_ = system_tick_units;
  bool music_running_ = false;  // as the last service read it
};

}  // namespace vespera
