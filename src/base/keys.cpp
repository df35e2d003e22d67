/*
 * Turns a key press with its shift state into the code the PC BIOS would queue, and holds those
 * codes in a fixed ring. A table built at compile time has one row per scan code and one queue
 * word per shift state; translate_key picks the word and from_word splits it into character and
 * scan code. key_for_character runs the same translation in reverse by trying keys until one gives
 * the character. KeyQueue stores the codes in order of arrival, and key_string shapes one for the
 * show's poll.
 */
#include "base/keys.hpp"

namespace vespera {
namespace {

// A BIOS table row: the queue word (scan << 8 | character) for each shift state; 0 = none.
struct KeyRow {
  std::uint16_t normal = 0, shift = 0, ctrl = 0, alt = 0;
  bool letter = false;  // Caps Lock swaps normal and shift
  bool keypad = false;  // Num Lock swaps normal and shift
};

// word(0x1E, 'a') is 0x1E61. The cast to an unsigned byte keeps a negative char from overwriting
// the scan code half.
constexpr std::uint16_t word(std::uint8_t scan_code, char character) {
  return static_cast<std::uint16_t>(scan_code << 8 | static_cast<std::uint8_t>(character));
}
constexpr std::uint16_t ext(std::uint8_t scan_code) { return static_cast<std::uint16_t>(scan_code << 8); }

constexpr std::array<KeyRow, 0x59> build_table() {
  // Rows not filled below stay zero, which means no key. Later assignments replace earlier ones,
  // so the order of the steps matters.
  std::array<KeyRow, 0x59> t{};
  t[0x01] = {word(0x01, 27), word(0x01, 27), word(0x01, 27), ext(0x01)};
  // The digit row.
  const char* digits = "1234567890-=";
  const char* shifted = "!@#$%^&*()_+";
  for (std::uint8_t i = 0; i < 12; ++i) {
    const auto sc = static_cast<std::uint8_t>(0x02 + i);
    // For i = 2 this is scan code 0x04 with '3', '#', nothing for Ctrl, and 0x7A for Alt.
    t[sc] = {word(sc, digits[i]), word(sc, shifted[i]), 0, ext(static_cast<std::uint8_t>(0x78 + i))};
  }
  // These follow the loop, which has just set ctrl to 0 for the whole row. The word is 0x0300, not
  // 0, so Ctrl+2 still counts as a key.
  t[0x03].ctrl = ext(0x03);       // Ctrl+2: NUL
  t[0x07].ctrl = word(0x07, 30);  // Ctrl+6
  t[0x0C].ctrl = word(0x0C, 31);  // Ctrl+-
  t[0x0E] = {word(0x0E, 8), word(0x0E, 8), word(0x0E, 127), ext(0x0E)};
  t[0x0F] = {word(0x0F, 9), ext(0x0F), ext(0x94), ext(0xA5)};
  // The letters.
  for (const auto& [first, letters] :
       {std::pair<std::uint8_t, const char*>{0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}}) {
    for (std::uint8_t i = 0; letters[i] != 0; ++i) {
      const auto sc = static_cast<std::uint8_t>(first + i);
      const char c = letters[i];
      // Ctrl gives the letter's place in the alphabet: 'c' - 'a' + 1 is 3.
      t[sc] = {word(sc, c), word(sc, static_cast<char>(c - 'a' + 'A')), word(sc, static_cast<char>(c - 'a' + 1)),
               ext(sc), true};
    }
  }
  // Punctuation: scan, normal, shifted, control character (0 = none).
  struct Punct {
    std::uint8_t sc;
    char normal, shifted, control;
  };
  for (const Punct p : {Punct{0x1A, '[', '{', 27}, Punct{0x1B, ']', '}', 29}, Punct{0x27, ';', ':', 0},
                        Punct{0x28, '\'', '"', 0}, Punct{0x29, '`', '~', 0}, Punct{0x2B, '\\', '|', 28},
                        Punct{0x33, ',', '<', 0}, Punct{0x34, '.', '>', 0}, Punct{0x35, '/', '?', 0}}) {
    t[p.sc] = {word(p.sc, p.normal), word(p.sc, p.shifted), p.control != 0 ? word(p.sc, p.control) : std::uint16_t{0},
               ext(p.sc)};
  }
  t[0x1C] = {word(0x1C, 13), word(0x1C, 13), word(0x1C, 10), ext(0x1C)};
  t[0x37] = {word(0x37, '*'), word(0x37, '*'), ext(0x96), ext(0x37)};
  t[0x39] = {word(0x39, ' '), word(0x39, ' '), word(0x39, ' '), word(0x39, ' ')};
  // F1-F10, F11, F12.
  for (std::uint8_t i = 0; i < 10; ++i) {
    // F10 (i = 9) gives 0x44, with Shift 0x5D, with Ctrl 0x67 and with Alt 0x71.
    t[0x3B + i] = {ext(static_cast<std::uint8_t>(0x3B + i)), ext(static_cast<std::uint8_t>(0x54 + i)),
                   ext(static_cast<std::uint8_t>(0x5E + i)), ext(static_cast<std::uint8_t>(0x68 + i))};
  }
  t[0x57] = {ext(0x85), ext(0x87), ext(0x89), ext(0x8B)};
  t[0x58] = {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)};
  // The keypad: cursor and editing keys, digits with Shift or Num Lock.
  const char* pad_digits = "789-456+1230.";
  const std::uint8_t pad_ctrl[] = {0x77, 0x8D, 0x84, 0x8E, 0x73, 0x8F, 0x74, 0x90, 0x75, 0x91, 0x76, 0x92, 0x93};
  for (std::uint8_t i = 0; i < 13; ++i) {
    const auto sc = static_cast<std::uint8_t>(0x47 + i);
    // Alt is 0 here, so Alt with a keypad digit queues nothing.
    t[sc] = {ext(sc), word(sc, pad_digits[i]), ext(pad_ctrl[i]), 0, false, true};
  }
  // Minus and plus replace the rows the loop has just made and clear the keypad flag, so Num Lock
  // does not affect them.
  t[0x4A] = {word(0x4A, '-'), word(0x4A, '-'), ext(0x8E), ext(0x4A)};
  t[0x4E] = {word(0x4E, '+'), word(0x4E, '+'), ext(0x90), ext(0x4E)};
  return t;
}

constexpr auto bios_table = build_table();

// Alt with a grey cursor or editing key (Home 0x47 ... Del 0x53); 0 where there is none.
constexpr std::array<std::uint8_t, 13> grey_alt = {0x97, 0x98, 0x99, 0, 0x9B, 0, 0x9D, 0, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};

std::optional<KeyCode> from_word(std::uint16_t w) {
  if (w == 0) return std::nullopt;
  return KeyCode{static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
}

}  // namespace

std::optional<KeyCode> translate_key(PhysicalKey key, Modifiers mods) {
  // Grey keys come first because they share scan codes with main and keypad keys but take other
  // words.
  if (key.grey) {
    // Returned directly, since from_word would turn a zero word into no entry at all.
    if (key.scan == 0x46 && mods.ctrl) return scan::break_entry;  // Ctrl+Break
    if (key.scan == 0x35) {                                       // grey slash
      return from_word(mods.alt ? ext(0xA4) : mods.ctrl ? ext(0x95) : word(0x35, '/'));
    }
    if (key.scan == 0x1C)
      return from_word(mods.alt ? ext(0xA6) : mods.ctrl ? bios_table[0x1C].ctrl : bios_table[0x1C].normal);
    if (key.scan >= 0x47 && key.scan <= 0x53 && bios_table[key.scan].keypad) {
      // The grey cursor and editing keys give what their keypad twins give without digits.
      const KeyRow& row = bios_table[key.scan];
      // Shift and Num Lock are not looked at: grey Home gives 0x4700 even with Num Lock on, and
      // 0x9700 with Alt.
      return from_word(mods.alt ? ext(grey_alt[key.scan - 0x47]) : mods.ctrl ? row.ctrl : row.normal);
    }
    return std::nullopt;  // right Ctrl and Alt, and keys the BIOS does not queue
  }
  if (key.scan >= bios_table.size()) return std::nullopt;
  const KeyRow& row = bios_table[key.scan];
  // Alt wins over Ctrl, and Ctrl over Shift and the locks.
  if (mods.alt) return from_word(row.alt);
  if (mods.ctrl) return from_word(row.ctrl);
  bool shifted = mods.shift;
  // A lock reverses Shift instead of adding to it: Caps Lock with Shift and A gives 'a'. Digits
  // and punctuation ignore Caps Lock.
  if ((row.letter && mods.caps_lock) || (row.keypad && mods.num_lock)) shifted = !shifted;
  return from_word(shifted ? row.shift : row.normal);
}

std::optional<std::pair<PhysicalKey, Modifiers>> key_for_character(char c) {
  // The pass without Shift comes first, so '+' is found at 0x4E and '*' at 0x37, before the
  // shifted digit row is tried.
  for (const bool shift : {false, true}) {
    for (std::uint8_t sc = 1; sc < bios_table.size(); ++sc) {
      if (bios_table[sc].keypad) continue;  // the main keys, not the keypad's twins
      const Modifiers mods{shift};
      const auto code = translate_key({sc, false}, mods);
      if (code && code->character == static_cast<std::uint8_t>(c)) return std::pair{PhysicalKey{sc, false}, mods};
    }
  }
  return std::nullopt;
}

KeyString key_string(KeyCode code) {
  // Enter gives the single byte 13, the up arrow the bytes 0 and 72, and the Ctrl+Break entry
  // gives none.
  if (code.character != 0) return KeyString::byte(code.character);
  if (code.scan != 0) return KeyString::extended(code.scan);
  return KeyString::none();
}

bool KeyQueue::push(KeyCode code) {
  if (count_ == capacity) return false;
  // The first free slot lies count_ places after the oldest key: with head_ 14 and count_ 2 it is
  // 16 % 15 = 1.
  entries_[(head_ + count_) % capacity] = code;
  ++count_;
  return true;
}

std::optional<KeyCode> KeyQueue::pop() {
  if (count_ == 0) return std::nullopt;
  const KeyCode code = entries_[head_];
  head_ = (head_ + 1) % capacity;
  --count_;
  return code;
}

}  // namespace vespera
