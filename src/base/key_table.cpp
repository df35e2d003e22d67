/*
 * Translates a present-day key, given by its USB usage id or its browser name, into the scan code
 * and grey flag of the PC keyboard. Both lookups walk the same constant table from the top and
 * return a copy of the key in the first row that matches, or nothing. There is no state, so calls
 * may come in any order. The way back is not unique: Backslash and IntlBackslash both give scan
 * code 0x2B without the grey flag. The array's size is written out, so a new row needs a larger
 * count, while a count too large would leave blank rows at the end.
 */
#include "base/key_table.hpp"

#include <array>

namespace vespera {
namespace {

// Usage id, KeyboardEvent.code, PC scan code and grey flag. The grey keys of the
// enhanced keyboard send an 0xE0 prefix; Pause/Break is the grey Scroll Lock key
// (with Ctrl it is Ctrl+Break); the keypad keys are those of Num Lock off.
constexpr std::array<KeyTableRow, 101> rows = {{
    {0x04, "KeyA", {0x1E, false}},
    {0x05, "KeyB", {0x30, false}},
    {0x06, "KeyC", {0x2E, false}},
    {0x07, "KeyD", {0x20, false}},
    {0x08, "KeyE", {0x12, false}},
    {0x09, "KeyF", {0x21, false}},
    {0x0A, "KeyG", {0x22, false}},
    {0x0B, "KeyH", {0x23, false}},
    {0x0C, "KeyI", {0x17, false}},
    {0x0D, "KeyJ", {0x24, false}},
    {0x0E, "KeyK", {0x25, false}},
    {0x0F, "KeyL", {0x26, false}},
    {0x10, "KeyM", {0x32, false}},
    {0x11, "KeyN", {0x31, false}},
    {0x12, "KeyO", {0x18, false}},
    {0x13, "KeyP", {0x19, false}},
    {0x14, "KeyQ", {0x10, false}},
    {0x15, "KeyR", {0x13, false}},
    {0x16, "KeyS", {0x1F, false}},
    {0x17, "KeyT", {0x14, false}},
    {0x18, "KeyU", {0x16, false}},
    {0x19, "KeyV", {0x2F, false}},
    {0x1A, "KeyW", {0x11, false}},
    {0x1B, "KeyX", {0x2D, false}},
    {0x1C, "KeyY", {0x15, false}},
    {0x1D, "KeyZ", {0x2C, false}},
    {0x1E, "Digit1", {0x02, false}},
    {0x1F, "Digit2", {0x03, false}},
    {0x20, "Digit3", {0x04, false}},
    {0x21, "Digit4", {0x05, false}},
    {0x22, "Digit5", {0x06, false}},
    {0x23, "Digit6", {0x07, false}},
    {0x24, "Digit7", {0x08, false}},
    {0x25, "Digit8", {0x09, false}},
    {0x26, "Digit9", {0x0A, false}},
    {0x27, "Digit0", {0x0B, false}},
    {0x28, "Enter", {scan::enter, false}},
    {0x29, "Escape", {scan::escape, false}},
    {0x2A, "Backspace", {scan::backspace, false}},
    {0x2B, "Tab", {scan::tab, false}},
    {0x2C, "Space", {scan::space, false}},
    {0x2D, "Minus", {0x0C, false}},
    {0x2E, "Equal", {0x0D, false}},
    {0x2F, "BracketLeft", {0x1A, false}},
    {0x30, "BracketRight", {0x1B, false}},
    {0x31, "Backslash", {0x2B, false}},
    {0x33, "Semicolon", {0x27, false}},
    {0x34, "Quote", {0x28, false}},
    {0x35, "Backquote", {0x29, false}},
    {0x36, "Comma", {0x33, false}},
    {0x37, "Period", {0x34, false}},
    {0x38, "Slash", {0x35, false}},
    {0x39, "CapsLock", {scan::caps_lock, false}},
    {0x3A, "F1", {scan::f1, false}},
    {0x3B, "F2", {0x3C, false}},
    {0x3C, "F3", {0x3D, false}},
    {0x3D, "F4", {0x3E, false}},
    {0x3E, "F5", {0x3F, false}},
    {0x3F, "F6", {0x40, false}},
    {0x40, "F7", {0x41, false}},
    {0x41, "F8", {0x42, false}},
    {0x42, "F9", {0x43, false}},
    {0x43, "F10", {0x44, false}},
    {0x44, "F11", {scan::f11, false}},
    {0x45, "F12", {scan::f12, false}},
    {0x47, "ScrollLock", {scan::scroll_lock, false}},
    {0x48, "Pause", {scan::scroll_lock, true}},
    {0x49, "Insert", {scan::insert, true}},
    {0x4A, "Home", {scan::home, true}},
    {0x4B, "PageUp", {scan::page_up, true}},
    {0x4C, "Delete", {scan::del, true}},
    {0x4D, "End", {scan::end, true}},
    {0x4E, "PageDown", {scan::page_down, true}},
    {0x4F, "ArrowRight", {scan::right, true}},
    {0x50, "ArrowLeft", {scan::left, true}},
    {0x51, "ArrowDown", {scan::down, true}},
    {0x52, "ArrowUp", {scan::up, true}},
    {0x53, "NumLock", {scan::num_lock, false}},
    {0x54, "NumpadDivide", {0x35, true}},
    {0x55, "NumpadMultiply", {0x37, false}},
    {0x56, "NumpadSubtract", {0x4A, false}},
    {0x57, "NumpadAdd", {0x4E, false}},
    {0x58, "NumpadEnter", {scan::enter, true}},
    {0x59, "Numpad1", {0x4F, false}},
    {0x5A, "Numpad2", {0x50, false}},
    {0x5B, "Numpad3", {0x51, false}},
    {0x5C, "Numpad4", {0x4B, false}},
    {0x5D, "Numpad5", {0x4C, false}},
    {0x5E, "Numpad6", {0x4D, false}},
    {0x5F, "Numpad7", {0x47, false}},
    {0x60, "Numpad8", {0x48, false}},
    {0x61, "Numpad9", {0x49, false}},
    {0x62, "Numpad0", {0x52, false}},
    {0x63, "NumpadDecimal", {0x53, false}},
    {0x64, "IntlBackslash", {0x2B, false}},
    {0xE0, "ControlLeft", {scan::ctrl, false}},
    {0xE1, "ShiftLeft", {scan::left_shift, false}},
    {0xE2, "AltLeft", {scan::alt, false}},
    {0xE4, "ControlRight", {scan::ctrl, true}},
    {0xE5, "ShiftRight", {scan::right_shift, false}},
    {0xE6, "AltRight", {scan::alt, true}},
}};

}  // namespace

// The span views an array that lives as long as the program, so callers may keep it, along with
// the names inside.
std::span<const KeyTableRow> key_table() { return rows; }

// The grey flag tells apart keys that share a scan code: usage 0x4A (Home) gives 0x47 with the
// flag, usage 0x5F (Numpad7) gives 0x47 without it.
std::optional<PhysicalKey> key_at_usage(std::uint16_t usage) {
  for (const KeyTableRow& row : rows) {
    // Each usage id stands in one row only, so the order of the rows does not affect the result.
    if (row.usage == usage) return row.key;
  }
  // Gaps in the ids end here: 0x46, between F12 at 0x45 and ScrollLock at 0x47, has no row.
  return std::nullopt;
}

// The name says where the key sits, not what it types: "Enter" gives 0x1C without the grey flag
// and "NumpadEnter" gives 0x1C with it.
std::optional<PhysicalKey> key_named(std::string_view code) {
  for (const KeyTableRow& row : rows) {
    // The whole name is compared, case included, so "F1" does not stop at "F10" and "keya" finds
    // nothing.
    if (row.code == code) return row.key;
  }
  // A caller has to expect this for names a browser may well send, such as "MetaLeft", which has
  // no row.
  return std::nullopt;
}

}  // namespace vespera
