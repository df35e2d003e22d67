#pragma once
// Keys as the PC keyboard BIOS gives them: a character code and a scan code per key,
// the translation from a physical key and the shift state, and the keyboard queue.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace vespera {

// One keyboard queue entry: character code (0 when the key has none) and PC scan code.
struct KeyCode {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// The result of one poll: empty, one byte (a character code) or the two bytes 0 and a
// scan code (a key without a character code: F1 gives 0, 59).
struct KeyString {
  std::uint8_t size = 0;
  std::array<std::uint8_t, 2> bytes{};

  static constexpr KeyString none() { return {}; }
  static constexpr KeyString byte(std::uint8_t b) { return {1, {b, 0}}; }
  static constexpr KeyString extended(std::uint8_t scan) { return {2, {0, scan}}; }
  constexpr bool empty() const { return size == 0; }
  friend bool operator==(const KeyString&, const KeyString&) = default;
};

inline constexpr std::uint8_t escape_code = 27;

// Shift state at the moment a key goes down.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// A physical key: its PC scan code (set 1 make code), and whether it is one of the
// grey keys of the enhanced keyboard that send an 0xE0 prefix (grey cursor keys,
// grey Enter and slash, right Ctrl and Alt).
struct PhysicalKey {
  std::uint8_t scan = 0;
  bool grey = false;
  friend bool operator==(const PhysicalKey&, const PhysicalKey&) = default;
};

// Scan codes the hosts name.
namespace scan {
inline constexpr std::uint8_t escape = 0x01, backspace = 0x0E, tab = 0x0F, enter = 0x1C, ctrl = 0x1D, left_shift = 0x2A,
                              right_shift = 0x36, alt = 0x38, space = 0x39, caps_lock = 0x3A, f1 = 0x3B, f10 = 0x44,
                              num_lock = 0x45, scroll_lock = 0x46, home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B,
                              right = 0x4D, end = 0x4F, down = 0x50, page_down = 0x51, insert = 0x52, del = 0x53,
                              f11 = 0x57, f12 = 0x58;
// Ctrl+Break leaves this empty entry in the queue; polls drop it.
inline constexpr KeyCode break_entry{0, 0};
}  // namespace scan

// What the BIOS puts into the keyboard queue for a key going down with the given shift
// state; nothing for shift and lock keys and for combinations it does not know.
std::optional<KeyCode> translate_key(PhysicalKey key, Modifiers mods);

// The key and shift state that type a printable ASCII character on a US keyboard.
std::optional<std::pair<PhysicalKey, Modifiers>> key_for_character(char c);

// The poll result for a queue entry; empty for an entry that stands for no key.
KeyString key_string(KeyCode code);

// The BIOS keyboard queue: a ring of fixed size; a key arriving when it is full is lost.
class KeyQueue {
 public:
  static constexpr std::size_t capacity = 15;  // a 16-word ring holds 15 keys

  bool push(KeyCode code);       // false when full (the key is lost)
  std::optional<KeyCode> pop();  // the oldest key
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

 private:
  std::array<KeyCode, capacity> entries_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vespera
