#pragma once
// The music player: the note queue, the music tick that plays it on the tone
// generator, and play_music, which feeds it from a music string.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/host.hpp"
#include "music/music_string.hpp"

namespace vespera {

// The divisor of rests and gaps: 1193180 div 65535, the divisor a 65535 Hz tone would
// get. It sounds at 1193180 / 18 Hz, about 66.3 kHz, far above hearing.
inline constexpr std::uint16_t silent_divisor = 18;

// One queue entry as the queue stores it: 5 bytes, 16-bit fields low byte first.
struct NoteEntry {
  bool counted = true;
  std::uint16_t ticks = 1;                 // music ticks the entry lasts
  std::uint16_t divisor = silent_divisor;  // the tone sounds at 1193180 / divisor Hz
  friend bool operator==(const NoteEntry&, const NoteEntry&) = default;
};

// A ring of 192 bytes in a block of 256 obtained once; entries may wrap past its end.
class NoteQueue {
 public:
  static constexpr std::size_t block_bytes = 256;
  static constexpr std::size_t ring_bytes = 192;
  static constexpr std::size_t entry_bytes = 5;
  static constexpr std::size_t max_used_to_accept = 187;  // so at most 38 entries wait

  void obtain();  // error 7 when the block cannot be had
  void release();
  void clear() { read_ = write_ = used_ = 0; }
  bool can_accept() const { return used_ <= max_used_to_accept; }
  bool empty() const { return used_ == 0; }
  std::size_t used_bytes() const { return used_; }
  void push(const NoteEntry& e);
  NoteEntry pop();

 private:
  void put(std::uint8_t b);
  std::uint8_t get();

  std::unique_ptr<std::uint8_t[]> block_{};
  std::size_t read_ = 0, write_ = 0, used_ = 0;
};

// Where the player is: whether it runs and what is left of the queue, shared with
// the music tick.
struct PlayerState {
  std::atomic<bool> running{false};
  // Read by the script without holding the ticks off, written by the tick.
  std::atomic<std::uint16_t> ticks_remaining{0};
  std::atomic<std::uint16_t> counted_waiting{0};
  std::uint8_t chain_count = 8;  // never reset: which music ticks pass on to the system tick
};

// Told when an entry starts sounding (the renderer's trace).
class EntryObserver {
 public:
  virtual ~EntryObserver() = default;
  virtual void entry_started(const NoteEntry& entry) = 0;
};

class MusicPlayer {
 public:
  explicit MusicPlayer(Host& host) : host_(host) {}

  MusicSettings settings{};
  NoteQueue queue{};
  PlayerState state{};
  EntryObserver* entry_observer = nullptr;  // never on a real-time host's audio thread

  void play_music(std::string_view music_string);
  bool queue_entry(const NoteRequest& request);  // false: the queue is full
  void start_player();
  void stop_player();
  bool player_busy() const;
  void wait_while_busy();

  // One music tick; true when it is passed on to the system tick.
  bool music_tick();

  // The start-up and shutdown steps of init_system and exit_program.
  void start_up_step();
  void shutdown_step();

 private:
  void stop_player_held();  // with the ticks already held off

  Host& host_;
};

}  // namespace vespera
