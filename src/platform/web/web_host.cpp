/*
 * Runs a show in a browser page, with pace_ holding its work to the page's clock and yielding when
 * it is ahead. Between the script's steps the page leaves key presses in a ring and asks for
 * sound; the script picks up the keys and passed-on system ticks later. Music ticks come from
 * rendered samples while there is a synthesiser, and from the clock otherwise.
 */
#include "platform/web/web_host.hpp"

#include <algorithm>
#include <cmath>

#include "base/key_table.hpp"
#include "screen/text_dump.hpp"

namespace vespera {

// The sample counter gets a positive rate even without sound; it is the empty synth_ that selects
// the clock.
WebHost::WebHost(int audio_rate) : sample_ticks_(audio_rate > 0 ? audio_rate : audio_rate_hz) {
  pace_.restart_at(0);
  if (audio_rate > 0) synth_.emplace(audio_rate);
}

Host WebHost::host() { return Host{*this, *this, *this, *this, *this}; }

std::int64_t WebHost::now_ns() const { return std::llround(vespera_page_clock_ms() * 1e6); }

void WebHost::key_went_down(int key_row, Modifiers mods) {
  if (pending_count_ == pending_.size()) return;  // a burst beyond the page's queue is lost
  // The ring wraps: with the head at 62 and 3 keys waiting, the new one goes to slot 1.
  pending_[(pending_head_ + pending_count_) % pending_.size()] = {key_row, mods};
  ++pending_count_;
}

void WebHost::music_tick() {
  ++music_ticks_;
  // The system tick is only counted here, since this may run while the page is asking for sound.
  if (sink_ != nullptr && sink_->music_tick()) ++chained_system_ticks_;
}

void WebHost::sound_lost() {
  if (!synth_) return;
  synth_.reset();
  // Counting starts from now, as the ticks before this came from the samples.
  clock_ticks_.restart(now_ns());
}

const float* WebHost::fill_audio(std::size_t count) {
  count = std::min(count, max_audio_samples);
  if (!synth_) {
    std::fill_n(audio_out_.begin(), count, 0.0f);
    return audio_out_.data();
  }
  // Paused by the viewer, the synthesiser fades out and the ticks stand still.
  sample_ticks_.render(
      *synth_, samples_.data(), count, [this] { return music_running_ && !paused_; }, [this] { music_tick(); });
  // Scales to -1 up to just below 1: 16384 becomes 0.5. The buffer is reused by the next call.
  for (std::size_t i = 0; i < count; ++i) audio_out_[i] = static_cast<float>(samples_[i]) / 32768.0f;
  return audio_out_.data();
}

// Called only from the player, with the ticks held off.
void WebHost::set_divisor(std::uint16_t divisor) {
  if (synth_) synth_->set_divisor(divisor);
}

void WebHost::set_speaker(bool on) {
  // Noted even during a pause, so that end_viewer_pause restores the latest state.
  speaker_on_ = on;
  if (synth_ && !paused_) synth_->set_speaker(on);
}

void WebHost::begin_viewer_pause() {
  // A second call must not move the start of the pause, or part of the held time would be lost.
  if (paused_) return;
  paused_ = true;
  pause_began_ns_ = now_ns();
  if (synth_) synth_->set_speaker(false);
}

void WebHost::end_viewer_pause() {
  if (!paused_) return;
  paused_ = false;
  // Everything that counts time goes on from where it stood.
  const std::int64_t held = now_ns() - pause_began_ns_;
  pace_.hold(held);
  clock_ticks_.hold(held);
  // A negative value means no restart is waiting, so it must not be shifted.
  if (system_ticks_restart_ns_ >= 0) system_ticks_restart_ns_ += held;
  if (synth_) synth_->set_speaker(speaker_on_);
}

void WebHost::set_music_ticks(bool running) {
  if (running == music_running_) return;
  music_running_ = running;
  if (running) {
    // Reprogramming the timer restarts its count.
    sample_ticks_.restart();
    clock_ticks_.restart(now_ns());
  } else {
    system_ticks_restart_ns_ = now_ns();
  }
}

int WebHost::take_passed_on_ticks() {
  if (music_running_ && !synth_) {
    clock_ticks_.run_due(
        now_ns(), [this] { return music_running_; }, [this] { music_tick(); });
  }
  const int passed_on = chained_system_ticks_;
  // Cleared on reading, so each passed-on tick is handed over once.
  chained_system_ticks_ = 0;
  return passed_on;
}

PacedHost::TimerState WebHost::take_timer_state() {
  const TimerState state{music_running_, system_ticks_restart_ns_};
  // The restart is reported once; -1 marks it as taken.
  system_ticks_restart_ns_ = -1;
  return state;
}

int WebHost::service_events(bool) {
  int delivered = 0;
  for (; pending_count_ > 0; --pending_count_, ++delivered) {
    const PendingKey key = pending_[pending_head_];
    pending_head_ = (pending_head_ + 1) % pending_.size();
    // A row outside the table still counts as a key-down, but queues nothing.
    if (sink_ != nullptr) sink_->key_down();
    if (key.row >= 0 && static_cast<std::size_t>(key.row) < key_table().size()) {
      if (const auto code = translate_key(key_table()[static_cast<std::size_t>(key.row)].key, key.mods)) {
        queue_.push(*code);
      }
    }
  }
  return delivered;
}

void WebHost::yield_to_page() {
  if (screen_ != nullptr) canvas_.show(*screen_);
  vespera_page_next_frame();
  while (paused_) vespera_page_next_frame();
  // Comes last because it may throw to leave the show, and only once any pause is over.
  if (after_yield) after_yield();
}

std::optional<KeyCode> WebHost::take_key() {
  // Runs first, so that presses waiting in the ring can reach the queue before it is read.
  pace_.service(false);
  return queue_.pop();
}

void WebHost::show_final_screen(const ScreenState& screen) {
  // In its colours, as a color terminal shows it; the page turns them into its own.
  const std::string text = text_screen_utf8(screen, true);
  vespera_page_final_text(text.data(), static_cast<int>(text.size()));
}

void WebHost::write_error(const std::string& utf8) {
  vespera_page_error_text(utf8.data(), static_cast<int>(utf8.size()));
}

}  // namespace vespera
