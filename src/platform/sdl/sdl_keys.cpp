#include "platform/sdl/sdl_keys.hpp"

namespace vespera {

std::optional<PhysicalKey> physical_key(SDL_Scancode sc) {
  // Letters A-Z in SDL's alphabetical order, as PC scan codes.
  static constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return PhysicalKey{letters[sc - SDL_SCANCODE_A], false};
  // 1-9 then 0: scan codes 0x02-0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
    return PhysicalKey{static_cast<std::uint8_t>(0x02 + (sc - SDL_SCANCODE_1)), false};
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    return PhysicalKey{static_cast<std::uint8_t>(scan::f1 + (sc - SDL_SCANCODE_F1)), false};
  }
  struct Entry {
    SDL_Scancode sdl;
    std::uint8_t scan;
    bool grey;
  };
  static constexpr Entry table[] = {
      {SDL_SCANCODE_ESCAPE, scan::escape, false},
      {SDL_SCANCODE_MINUS, 0x0C, false},
      {SDL_SCANCODE_EQUALS, 0x0D, false},
      {SDL_SCANCODE_BACKSPACE, scan::backspace, false},
      {SDL_SCANCODE_TAB, scan::tab, false},
      {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false},
      {SDL_SCANCODE_RETURN, scan::enter, false},
      {SDL_SCANCODE_LCTRL, scan::ctrl, false},
      {SDL_SCANCODE_RCTRL, scan::ctrl, true},
      {SDL_SCANCODE_SEMICOLON, 0x27, false},
      {SDL_SCANCODE_APOSTROPHE, 0x28, false},
      {SDL_SCANCODE_GRAVE, 0x29, false},
      {SDL_SCANCODE_LSHIFT, scan::left_shift, false},
      {SDL_SCANCODE_BACKSLASH, 0x2B, false},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x2B, false},
      {SDL_SCANCODE_COMMA, 0x33, false},
      {SDL_SCANCODE_PERIOD, 0x34, false},
      {SDL_SCANCODE_SLASH, 0x35, false},
      {SDL_SCANCODE_RSHIFT, scan::right_shift, false},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37, false},
      {SDL_SCANCODE_LALT, scan::alt, false},
      {SDL_SCANCODE_RALT, scan::alt, true},
      {SDL_SCANCODE_SPACE, scan::space, false},
      {SDL_SCANCODE_CAPSLOCK, scan::caps_lock, false},
      {SDL_SCANCODE_NUMLOCKCLEAR, scan::num_lock, false},
      {SDL_SCANCODE_SCROLLLOCK, scan::scroll_lock, false},
      {SDL_SCANCODE_KP_7, 0x47, false},
      {SDL_SCANCODE_KP_8, 0x48, false},
      {SDL_SCANCODE_KP_9, 0x49, false},
      {SDL_SCANCODE_KP_MINUS, 0x4A, false},
      {SDL_SCANCODE_KP_4, 0x4B, false},
      {SDL_SCANCODE_KP_5, 0x4C, false},
      {SDL_SCANCODE_KP_6, 0x4D, false},
      {SDL_SCANCODE_KP_PLUS, 0x4E, false},
      {SDL_SCANCODE_KP_1, 0x4F, false},
      {SDL_SCANCODE_KP_2, 0x50, false},
      {SDL_SCANCODE_KP_3, 0x51, false},
      {SDL_SCANCODE_KP_0, 0x52, false},
      {SDL_SCANCODE_KP_PERIOD, 0x53, false},
      {SDL_SCANCODE_F11, scan::f11, false},
      {SDL_SCANCODE_F12, scan::f12, false},
      {SDL_SCANCODE_KP_ENTER, scan::enter, true},
      {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
      {SDL_SCANCODE_HOME, scan::home, true},
      {SDL_SCANCODE_UP, scan::up, true},
      {SDL_SCANCODE_PAGEUP, scan::page_up, true},
      {SDL_SCANCODE_LEFT, scan::left, true},
      {SDL_SCANCODE_RIGHT, scan::right, true},
      {SDL_SCANCODE_END, scan::end, true},
      {SDL_SCANCODE_DOWN, scan::down, true},
      {SDL_SCANCODE_PAGEDOWN, scan::page_down, true},
      {SDL_SCANCODE_INSERT, scan::insert, true},
      {SDL_SCANCODE_DELETE, scan::del, true},
      {SDL_SCANCODE_PAUSE, scan::scroll_lock, true},  // Pause/Break: with Ctrl it is Ctrl+Break
  };
  for (const Entry& e : table) {
    if (e.sdl == sc) return PhysicalKey{e.scan, e.grey};
  }
  return std::nullopt;
}

Modifiers modifiers(Uint16 m) {
  return Modifiers{(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_CAPS) != 0,
                   (m & KMOD_NUM) != 0};
}

}  // namespace vespera
