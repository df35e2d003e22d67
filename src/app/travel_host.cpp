#include "app/travel_host.hpp"

#include <string_view>

#include "sequence/intro.hpp"

namespace vespera {

void TravelHost::begin_run(std::size_t scene, double speed) {
  target_ = scene;
  travelling_ = scene > 0 && scene < scene_list.size();
  sink_ = nullptr;
  screen_ = nullptr;
  silent_host_.reset();
  silent_.emplace();
  silent_->set_speed(speed);
  silent_host_.emplace(silent_->host());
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
  real_.display.open(screen);
  if (travelling_) silent_->open(screen);
}

void TravelHost::attach(EventSink& sink) {
  sink_ = &sink;
  playing().time.attach(sink);
}

void TravelHost::detach() {
  if (silent_) silent_->detach();
  real_.time.detach();
  sink_ = nullptr;
}

}  // namespace vespera
