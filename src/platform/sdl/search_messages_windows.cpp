// The Windows side of search_messages.hpp: SDL searches no ALSA or Wayland there.
#include "platform/sdl/search_messages.hpp"

namespace vespera {

void quiet_alsa_search() {}

void quiet_unreachable_wayland() {}

}  // namespace vespera
