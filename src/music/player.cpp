#include "music/player.hpp"

#include <new>

#include "base/error.hpp"

namespace vespera {
namespace {

// The player's indivisible steps hold the music tick off, as the PC held its timer
// interrupt off.
class TicksHeld {
 public:
  explicit TicksHeld(TimeBase& time) : time_(time) { time_.hold_ticks(); }
  ~TicksHeld() { time_.release_ticks(); }
  TicksHeld(const TicksHeld&) = delete;
  TicksHeld& operator=(const TicksHeld&) = delete;

 private:
  TimeBase& time_;
};

}  // namespace

void NoteQueue::obtain() {
  if (block_) return;
  block_.reset(new (std::nothrow) std::uint8_t[block_bytes]);
  if (!block_) raise_error(ErrorNumber::out_of_memory, "init_system: the note queue's block");
  clear();
}

void NoteQueue::release() {
  block_.reset();
  clear();
}

void NoteQueue::put(std::uint8_t b) {
  block_[write_] = b;
  write_ = (write_ + 1) % ring_bytes;
  ++used_;
}

std::uint8_t NoteQueue::get() {
  const std::uint8_t b = block_[read_];
  read_ = (read_ + 1) % ring_bytes;
  --used_;
  return b;
}

void NoteQueue::push(const NoteEntry& e) {
  put(e.counted ? 1 : 0);
  put(static_cast<std::uint8_t>(e.ticks & 0xFF));
  put(static_cast<std::uint8_t>(e.ticks >> 8));
  put(static_cast<std::uint8_t>(e.divisor & 0xFF));
  put(static_cast<std::uint8_t>(e.divisor >> 8));
}

NoteEntry NoteQueue::pop() {
  NoteEntry e;
  e.counted = get() != 0;
  e.ticks = get();
  e.ticks = static_cast<std::uint16_t>(e.ticks | get() << 8);
  e.divisor = get();
  e.divisor = static_cast<std::uint16_t>(e.divisor | get() << 8);
  return e;
}

bool MusicPlayer::queue_entry(const NoteRequest& request) {
  // The tick takes entries out on its own thread: whether one fits is read with it held
  // off as well. Until the push below it can only make more room.
  {
    const TicksHeld held(host_.time);
    if (!queue.can_accept()) return false;
  }
  // A unit is 1.5 music ticks.
  const std::uint32_t ticks = std::min<std::uint32_t>(request.units + request.units / 2u, 65535u);
  std::uint16_t divisor = silent_divisor;
  if (request.frequency >= 37) {
    divisor = static_cast<std::uint16_t>(pit_clock_hz / request.frequency);
  } else if (request.frequency != 0) {
    raise_error(ErrorNumber::illegal_function_call,
                "play_music: frequency " + std::to_string(request.frequency) + " Hz");
  }
  TicksHeld held(host_.time);
  queue.push({request.counted, static_cast<std::uint16_t>(ticks), divisor});
  if (request.counted) state.counted_waiting.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void MusicPlayer::start_player() {
  TicksHeld held(host_.time);
  if (state.running) return;
  state.running = true;
  host_.time.set_music_ticks(true);
  // Channel 2 in square-wave mode with no divisor loaded stays silent.
  host_.tone.set_divisor(silent_divisor);
  host_.tone.set_speaker(true);
}

void MusicPlayer::stop_player_held() {
  state.counted_waiting.store(0, std::memory_order_relaxed);
  state.ticks_remaining.store(0, std::memory_order_relaxed);
  state.running = false;
  queue.clear();
  host_.tone.set_speaker(false);
  host_.time.set_music_ticks(false);
}

void MusicPlayer::stop_player() {
  TicksHeld held(host_.time);
  stop_player_held();
}

bool MusicPlayer::player_busy() const {
  return (state.counted_waiting.load(std::memory_order_relaxed) |
          state.ticks_remaining.load(std::memory_order_relaxed)) >= 2;
}

void MusicPlayer::wait_while_busy() {
  if (settings.background) return;
  while (player_busy()) host_.time.wait_for_event();
}

bool MusicPlayer::music_tick() {
  // Runs with the ticks held off already: it is the tick.
  std::uint16_t remaining = state.ticks_remaining.load(std::memory_order_relaxed);
  if (remaining > 0) state.ticks_remaining.store(--remaining, std::memory_order_relaxed);
  if (remaining == 0) {
    if (queue.empty()) {
      if (state.running) stop_player_held();
    } else {
      const NoteEntry e = queue.pop();
      if (e.counted) state.counted_waiting.fetch_sub(1, std::memory_order_relaxed);
      state.ticks_remaining.store(e.ticks, std::memory_order_relaxed);
      host_.tone.set_divisor(e.divisor);  // sounds from this tick on; the speaker stays on
      if (entry_observer != nullptr) entry_observer->entry_started(e);
    }
  }
  state.chain_count = static_cast<std::uint8_t>(state.chain_count - 8);
  return state.chain_count == 0;
}

void MusicPlayer::play_music(std::string_view music_string) {
  MusicReader reader(music_string, settings);
  bool queued_any = false;
  bool first_event = true;  // the first time the queue is full or the string ends
  std::optional<NoteRequest> pending;
  for (;;) {
    NoteRequest request;
    if (pending) {
      request = *pending;
    } else if (const auto next = reader.next_request()) {
      request = *next;
    } else {
      break;
    }
    if (request.counted) queued_any = true;
    if (queue_entry(request)) {
      pending.reset();
      continue;
    }
    pending = request;
    if (first_event) {
      first_event = false;
      if (queued_any) start_player();
    }
    if (!player_busy()) start_player();
    // The request is offered again once a tick may have taken an entry out.
    host_.time.wait_for_event();
  }
  if (first_event && queued_any) start_player();
  if (!settings.background) wait_while_busy();
}

void MusicPlayer::start_up_step() {
  queue.obtain();
  stop_player();
  settings = MusicSettings{};
}

void MusicPlayer::shutdown_step() {
  stop_player();
  queue.release();
}

}  // namespace vespera
