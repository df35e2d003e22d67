#include "platform/real_time_pace.hpp"

#include <algorithm>

namespace vespera {

ClockUnits RealTimePace::now() const { return units_from_ns(host_.now_ns() - start_ns_); }

void RealTimePace::restart_at(ClockUnits show_time, ClockUnits next_system_tick) {
  start_ns_ = host_.now_ns() - ns_from_units(show_time);
  deadline_ = show_time;
  next_system_tick_ = next_system_tick >= 0 ? next_system_tick : show_time + system_tick_units;
}

int RealTimePace::service(bool force) {
  const ClockUnits now = this->now();
  int delivered = 0;
  for (int n = host_.take_passed_on_ticks(); n > 0; --n, ++delivered) host_.system_tick();
  const PacedHost::TimerState timer = host_.take_timer_state();
  music_running_ = timer.music_running;
  if (timer.system_ticks_restarted_ns >= 0) {
    next_system_tick_ = units_from_ns(timer.system_ticks_restarted_ns - start_ns_) + system_tick_units;
  }
  if (!music_running_) {
    for (; next_system_tick_ <= now; next_system_tick_ += system_tick_units, ++delivered) host_.system_tick();
  }
  return delivered + host_.service_events(force);
}

void RealTimePace::charge(ClockUnits cost) {
  deadline_ += factor_.scale(cost);
  ClockUnits now = this->now();
  deadline_ = std::max(deadline_, now - real_time_max_lag);
  service(false);
  while ((now = this->now()) + min_lead_ <= deadline_) {
    host_.wait_until(now, deadline_, false);
    service(false);
  }
}

void RealTimePace::deliver_due_events() {
  service(true);
  deadline_ = std::max(deadline_, now());
}

void RealTimePace::wait_for_event() {
  const std::uint64_t music_ticks_before = host_.music_ticks_run();
  for (;;) {
    if (service(true) > 0) break;
    // The music ticks may run on a thread of their own: one of them having run counts too.
    if (host_.music_ticks_run() != music_ticks_before) break;
    const ClockUnits now = this->now();
    // While the music runs, its next tick may come at any moment: look again soon.
    host_.wait_until(now, music_running_ ? now : next_system_tick_, true);
  }
  // Waiting is not work: the pace goes on from here.
  deadline_ = std::max(deadline_, now());
}

}  // namespace vespera
