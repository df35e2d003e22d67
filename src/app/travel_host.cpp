#include "platform/virtual/travel_host.hpp"

#include "sequence/intro.hpp"

namespace vespera {

void TravelHost::begin_run(std::size_t scene, double speed) {
  target_ = scene;
  travelling_ = scene > 0 && scene < scene_list.size();
  sink_ = nullptr;
  screen_ = nullptr;
  silent_.emplace();
  silent_->set_speed(speed);
}

void TravelHost::scene_started(const char* name) {
  if (travelling_ && name == std::string_view(scene_list[target_].name)) arrive();
  if (!travelling_ && next_observer != nullptr) next_observer->scene_started(name);
}

void TravelHost::scene_ended(const char* name) {
  if (!travelling_ && next_observer != nullptr) next_observer->scene_ended(name);
}

void TravelHost::arrive() {
  VirtualHost& v = *silent_;
  Arrival at;
  at.show_time = v.now();
  at.until_system_tick = v.next_system_tick() - v.now();
  at.until_music_tick = v.next_music_tick() - v.now();
  const bool music = v.music_ticks_running();
  v.detach();
  travelling_ = false;
  // The real host takes the routines, the tone as it sounds and the timer as it runs,
  // in one step the music tick cannot come between.
  if (sink_ != nullptr) real_.time.attach(*sink_);
  real_.time.hold_ticks();
  real_.tone.set_divisor(v.divisor());
  real_.tone.set_speaker(v.speaker_on());
  real_.time.set_music_ticks(music);
  if (on_arrival) on_arrival(at);
  real_.time.release_ticks();
  // The first frame is the full run's screen at the scene's start.
  if (screen_ != nullptr) {
    real_.display.mode_changed(*screen_);
    real_.display.present();
  }
}

void TravelHost::open(const ScreenState& screen) {
  screen_ = &screen;
  // The window opens as it would: a display that is missing fails where it would.
  real_.display.open(screen);
  if (travelling_) silent_->open(screen);
}

void TravelHost::present() {
  if (!travelling_) real_.display.present();
}

void TravelHost::mode_changed(const ScreenState& screen) {
  if (!travelling_) real_.display.mode_changed(screen);
}

void TravelHost::set_divisor(std::uint16_t divisor) {
  if (travelling_) {
    silent_->set_divisor(divisor);
  } else {
    real_.tone.set_divisor(divisor);
  }
}

void TravelHost::set_speaker(bool on) {
  if (travelling_) {
    silent_->set_speaker(on);
  } else {
    real_.tone.set_speaker(on);
  }
}

void TravelHost::attach(EventSink& sink) {
  sink_ = &sink;
  if (travelling_) {
    silent_->attach(sink);
  } else {
    real_.time.attach(sink);
  }
}

void TravelHost::detach() {
  if (silent_) silent_->detach();
  real_.time.detach();
  sink_ = nullptr;
}

void TravelHost::charge(ClockUnits cost) {
  if (travelling_) {
    silent_->charge(cost);
  } else {
    real_.time.charge(cost);
  }
}

void TravelHost::deliver_due_events() {
  if (travelling_) {
    silent_->deliver_due_events();
  } else {
    real_.time.deliver_due_events();
  }
}

void TravelHost::wait_for_event() {
  if (travelling_) {
    silent_->wait_for_event();
  } else {
    real_.time.wait_for_event();
  }
}

void TravelHost::set_music_ticks(bool running) {
  if (travelling_) {
    silent_->set_music_ticks(running);
  } else {
    real_.time.set_music_ticks(running);
  }
}

void TravelHost::hold_ticks() {
  if (!travelling_) real_.time.hold_ticks();
}

void TravelHost::release_ticks() {
  if (!travelling_) real_.time.release_ticks();
}

std::optional<KeyCode> TravelHost::take_key() {
  if (travelling_) return std::nullopt;
  return real_.keyboard.take_key();
}

std::optional<std::size_t> SceneTracker::target(SceneStep step) const {
  const double seconds_in = static_cast<double>(clock_ns_() - started_ns_) / 1e9;
  return scene_step_target(step, current_, seconds_in, scene_list.size());
}

void SceneTracker::take(SceneStep step) const {
  if (const auto scene = target(step)) throw SceneJump{*scene};
}

void SceneTracker::scene_started(const char* name) {
  current_ = find_scene(name).value_or(0);
  started_ns_ = clock_ns_();
  if (on_scene) on_scene(current_);
}

std::string scene_title(std::size_t scene) {
  std::string name = scene_list[scene].name;
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return "vespera \u2014 " + std::to_string(scene) + "/" + std::to_string(scene_list.size()) + " " + name;
}

}  // namespace vespera
