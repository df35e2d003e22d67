/*
 * Runs a show in simulated time, which moves only in advance and in the pause handling it calls.
 * Charged work moves time by its scaled cost, and a wait moves it to the next event. On the way,
 * ticks and scripted keys go to the attached sink and the key queue, and due frames go to the
 * observer. Sound is rendered lazily, so each change of tone first renders the samples up to now
 * with the old settings.
 */
#include "platform/virtual/virtual_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/error.hpp"
#include "platform/viewer_pause.hpp"
#include "screen/screen.hpp"
#include "screen/text_dump.hpp"

namespace vespera {

VirtualHost::VirtualHost() = default;

Host VirtualHost::host() { return Host{*this, *this, *this, *this, *this}; }

// The search starts at next_key_, so presses already delivered stay untouched. With 5 and 8 still
// to come, another press at 5 goes between them; one whose time has passed goes first and is
// delivered by the next advance that handles events.
void VirtualHost::press(ScriptedKey key) {
  auto at = keys_.begin() + static_cast<std::ptrdiff_t>(next_key_);
  while (at != keys_.end() && at->at <= key.at) ++at;
  keys_.insert(at, key);
}

// Frames are delivered in order until the first one later than now_. With fps_ at 0 the loop is
// not entered, which also keeps frame_time from dividing by zero.
void VirtualHost::flush_frames() {
  while (fps_ > 0 && observer != nullptr) {
    const ClockUnits t = frame_time(next_frame_);
    if (t > now_) return;
    observer->frame_due(next_frame_++, t);
  }
}

void VirtualHost::press_at(double seconds, PhysicalKey key, Modifiers mods) {
  press({static_cast<ClockUnits>(std::llround(seconds * static_cast<double>(units_per_second))), key, mods});
}

void VirtualHost::set_input(std::string bytes) {
  input_terminal_ = false;
  input_ = std::move(bytes);
  input_pos_ = 0;
}

// Only the address is kept, so the screen must outlive its use here. On failure screen_ stays as
// it was.
void VirtualHost::open(const ScreenState& screen) {
  if (!display_available_) {
    raise_error(ErrorNumber::illegal_function_call, "set_graphics_mode: no display could be opened");
  }
  screen_ = &screen;
}

void VirtualHost::present() {
  if (observer != nullptr) observer->presented(now_);
}

void VirtualHost::capture_audio(int sample_rate, double reserve_seconds) {
  synth_.emplace(sample_rate, volume_percent_);
  synth_->set_divisor(divisor_);
  synth_->set_speaker(speaker_);
  audio_.clear();
  // Rendered from time 0; room for the whole show is made before it starts.
  audio_.reserve(static_cast<std::size_t>(reserve_seconds * sample_rate));
  // Index i of audio_ stands for time i / sample_rate, so a capture begun late first fills in the
  // time already gone, with the present tone.
  render_audio_to(now_);
}

void VirtualHost::render_audio_to(ClockUnits t) {
  if (!synth_) return;
  // The count comes from absolute time, so rounding never adds up. At 44100 Hz, half a second
  // gives 22050 samples; if 22000 exist, 50 are rendered.
  const auto upto = static_cast<std::size_t>(t * synth_->sample_rate() / units_per_second);
  if (upto <= audio_.size()) return;
  const std::size_t start = audio_.size();
  audio_.resize(upto);
  synth_->render(audio_.data() + start, upto - start);
}

const std::vector<std::int16_t>& VirtualHost::audio() {
  render_audio_to(now_);
  return audio_;
}

const std::vector<std::int16_t>& VirtualHost::audio_until(ClockUnits t) {
  // Samples rendered ahead are final: a later change of tone does not alter them.
  render_audio_to(std::max(t, now_));
  return audio_;
}

void VirtualHost::set_divisor(std::uint16_t divisor) {
  render_audio_to(now_);
  if (synth_) synth_->set_divisor(divisor);
  // Kept even without a synthesiser, so that a capture started later begins with the right tone.
  divisor_ = divisor;
  if (observer != nullptr) observer->tone_changed(now_, divisor_, speaker_);
}

void VirtualHost::set_speaker(bool on) {
  render_audio_to(now_);
  if (synth_) synth_->set_speaker(on);
  speaker_ = on;
  if (observer != nullptr) observer->tone_changed(now_, divisor_, speaker_);
}

void VirtualHost::charge(ClockUnits cost) {
  if (observer != nullptr) observer->charged(cost);
  advance(now_ + pace_.scale(cost), false);
}

void VirtualHost::wait_for_event() {
  // Only a wait checks the limit; charged work may run past it unhindered until the next wait.
  if (now_ > time_limit_) {
    char why[96];
    std::snprintf(why, sizeof why, "the show was still waiting after %.0f s of show time, and no key was to come",
                  static_cast<double>(time_limit_) / units_per_second);
    throw ShowStalled{why};
  }
  // If no event comes first, time ends one unit past the limit, and the next wait throws.
  advance(time_limit_ + 1, true);
}

void VirtualHost::set_music_ticks(bool running) {
  // A repeated call must not restart the count, or the next tick would come late.
  if (running == music_running_) return;
  music_running_ = running;
  // Reprogramming the timer restarts its count.
  if (running) {
    next_music_tick_ = now_ + music_tick_units;
  } else {
    next_system_tick_ = now_ + system_tick_units;
  }
}

// Entered with next_key_ just past the Pause press. The press that ends the pause is consumed too,
// without reaching the sink or the queue. For a Pause handled at 100, an ending key at 250 and a
// target of 130, held is 150 and the target becomes 280.
void VirtualHost::hold_for_viewer_pause(ClockUnits& target) {
  // The keys up to the one that ends the pause are the viewer's: the show sees none.
  std::size_t last = next_key_;
  while (last < keys_.size() && !keys_[last].code && !ends_viewer_pause(keys_[last].key)) ++last;
  if (last == keys_.size()) throw ShowStalled{"the show was paused (Pause), and no later key press ends the pause"};
  const ClockUnits resume = std::max(keys_[last].at, now_);
  next_key_ = last + 1;
  const ClockUnits held = resume - now_;
  // The sound stops with the show (fading out and in, as the speaker always does).
  render_audio_to(now_);
  if (synth_) synth_->set_speaker(false);
  // Time is set directly rather than through advance, so no tick falls within the pause, while
  // frames and silence still fill it.
  now_ = resume;
  flush_frames();
  render_audio_to(now_);
  if (synth_) synth_->set_speaker(speaker_);
  // Every tick due, and the work in progress, come as much later.
  next_system_tick_ += held;
  next_music_tick_ += held;
  target += held;
  time_limit_ += held;
}

void VirtualHost::advance(ClockUnits target, bool stop_at_event) {
  for (;;) {
    const ClockUnits next_tick = music_running_ ? next_music_tick_ : next_system_tick_;
    // Without a key to come, target + 1 stands for a time beyond reach, so it never counts as due.
    const ClockUnits next_key = next_key_ < keys_.size() ? keys_[next_key_].at : target + 1;
    const ClockUnits next = std::min(next_tick, next_key);
    if (next > target) {
      // The maximum keeps time from running backwards when the target is already past.
      now_ = std::max(now_, target);
      flush_frames();
      return;
    }
    now_ = std::max(now_, next);
    flush_frames();
    // At one instant: the timer first, then the keyboard.
    bool delivered = false;
    if (next_tick <= now_) {
      delivered = true;
      if (music_running_) {
        next_music_tick_ += music_tick_units;
        ++music_ticks_;
        // Every 32nd music tick is passed on to the system tick.
        if (sink_ != nullptr && sink_->music_tick()) {
          ++system_ticks_;
          sink_->system_tick();
        }
      } else {
        next_system_tick_ += system_tick_units;
        ++system_ticks_;
        if (sink_ != nullptr) sink_->system_tick();
      }
    }
    while (next_key_ < keys_.size() && keys_[next_key_].at <= now_) {
      const ScriptedKey k = keys_[next_key_++];
      // A press with a code of its own is never taken as Pause. A pause does not count as
      // delivered, so a wait goes on through it.
      if (!k.code && is_viewer_pause(k.key, k.mods)) {
        hold_for_viewer_pause(target);
        continue;
      }
      delivered = true;
      ++key_downs_;
      if (sink_ != nullptr) sink_->key_down();
      // The sink has heard the key-down by now, even if the key gives no code or the full queue
      // loses it.
      if (const auto code = k.code ? k.code : translate_key(k.key, k.mods)) {
        if (!queue_.push(*code) && observer != nullptr) observer->key_lost(k);
      }
    }
    // Checked only after the tick and all keys of this instant, so none of them is left for the
    // next wait.
    if (stop_at_event && delivered) return;
  }
}

std::optional<KeyCode> VirtualHost::take_key() {
  // Empty reads count as well.
  ++polls_;
  return queue_.pop();
}

std::optional<std::uint8_t> VirtualHost::read_input_byte() {
  if (input_pos_ >= input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[input_pos_++]);
}

void VirtualHost::show_final_screen(const ScreenState& screen) { final_text_ = text_screen_utf8(screen, false); }

}  // namespace vespera
