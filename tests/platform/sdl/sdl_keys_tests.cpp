// SDL's key reports as PC keys: the shared key table looked up by SDL's scancodes.
#include <gtest/gtest.h>

#include "platform/sdl/sdl_keys.hpp"

namespace vespera {
namespace {

// Looks up SDL scancodes through physical_key and compares the results with a table of PC scan
// codes, then checks that keys outside the PC set give no result at all. The lookup returns an
// optional, so a missing key differs from any real code.
TEST(SdlKeys, ScancodesGiveThePcKeys) {
  struct Case {
    SDL_Scancode sdl;
    PhysicalKey expected;
  };
  // The flag marks the extended keys, which share a code with another key: Enter and the keypad's
  // Enter differ only by it, as do the left and right Ctrl. Pause is likewise told from Scroll
  // Lock by the flag alone.
  const Case cases[] = {
      {SDL_SCANCODE_A, {0x1E, false}},
      {SDL_SCANCODE_M, {0x32, false}},
      {SDL_SCANCODE_Q, {0x10, false}},
      {SDL_SCANCODE_Z, {0x2C, false}},
      {SDL_SCANCODE_1, {0x02, false}},
      {SDL_SCANCODE_0, {0x0B, false}},
      {SDL_SCANCODE_F1, {scan::f1, false}},
      {SDL_SCANCODE_F10, {scan::f10, false}},
      {SDL_SCANCODE_F11, {scan::f11, false}},
      {SDL_SCANCODE_F12, {scan::f12, false}},
      {SDL_SCANCODE_ESCAPE, {scan::escape, false}},
      {SDL_SCANCODE_RETURN, {scan::enter, false}},
      {SDL_SCANCODE_KP_ENTER, {scan::enter, true}},
      {SDL_SCANCODE_SPACE, {scan::space, false}},
      {SDL_SCANCODE_MINUS, {0x0C, false}},
      {SDL_SCANCODE_GRAVE, {0x29, false}},
      {SDL_SCANCODE_NONUSBACKSLASH, {0x2B, false}},
      {SDL_SCANCODE_LCTRL, {scan::ctrl, false}},
      {SDL_SCANCODE_RCTRL, {scan::ctrl, true}},
      {SDL_SCANCODE_RALT, {scan::alt, true}},
      {SDL_SCANCODE_RSHIFT, {scan::right_shift, false}},
      {SDL_SCANCODE_NUMLOCKCLEAR, {scan::num_lock, false}},
      {SDL_SCANCODE_KP_7, {0x47, false}},
      {SDL_SCANCODE_KP_0, {0x52, false}},
      {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},
      {SDL_SCANCODE_KP_MULTIPLY, {0x37, false}},
      {SDL_SCANCODE_UP, {scan::up, true}},
      {SDL_SCANCODE_DELETE, {scan::del, true}},
      {SDL_SCANCODE_PAUSE, {scan::scroll_lock, true}},
  };
  for (const Case& c : cases) {
    const auto key = physical_key(c.sdl);
    // This must stop the test on an empty result, since the next line dereferences the optional.
    ASSERT_TRUE(key.has_value()) << SDL_GetScancodeName(c.sdl);
    EXPECT_EQ(*key, c.expected) << SDL_GetScancodeName(c.sdl);
  }
  for (const SDL_Scancode none : {SDL_SCANCODE_LGUI, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_MENU, SDL_SCANCODE_F13}) {
    EXPECT_FALSE(physical_key(none).has_value()) << SDL_GetScancodeName(none);
  }
}

}  // namespace
}  // namespace vespera
