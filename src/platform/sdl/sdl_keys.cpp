#include "platform/sdl/sdl_keys.hpp"

#include "base/key_table.hpp"

namespace vespera {

// SDL's scancodes are the USB HID usage ids of the keys.
std::optional<PhysicalKey> physical_key(SDL_Scancode sc) { return key_at_usage(static_cast<std::uint16_t>(sc)); }

Modifiers modifiers(Uint16 m) {
  return Modifiers{(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_CAPS) != 0,
                   (m & KMOD_NUM) != 0};
}

}  // namespace vespera
