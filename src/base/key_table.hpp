#pragma once
// The physical keys of a present-day keyboard as keys of the PC keyboard: one table for
// every platform. A row is keyed by the key's USB HID usage id (keyboard page), the
// number SDL's scancodes and most systems use, and carries the name a browser gives the
// same physical key in KeyboardEvent.code, whatever the layout.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/keys.hpp"

namespace vespera {

struct KeyTableRow {
  std::uint16_t usage = 0;  // USB HID usage id on the keyboard page (0x07)
  std::string_view code;    // KeyboardEvent.code
  PhysicalKey key{};
};

// Every key the PC keyboard model knows, each physical key once.
std::span<const KeyTableRow> key_table();

// The PC key at a USB HID usage id; nothing for keys the PC keyboard does not have.
std::optional<PhysicalKey> key_at_usage(std::uint16_t usage);

// The PC key a KeyboardEvent.code names; nothing for names it does not have.
std::optional<PhysicalKey> key_named(std::string_view code);

}  // namespace vespera
