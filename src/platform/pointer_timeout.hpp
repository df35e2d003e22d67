#pragma once
// The mouse pointer over the picture, as a media player keeps it: shown in a window
// while it moves and for a moment after, so that it can be found; hidden once it has
// been still for two seconds, and always in fullscreen, where the show has the screen.
#include <cstdint>

namespace vespera {

class PointerTimeout {
 public:
  static constexpr std::int64_t hide_after_ns = 2'000'000'000;

  // The pointer moved (or the window opened, which shows it too) at now_ns.
  void moved(std::int64_t now_ns) {
    moved_ns_ = now_ns;
    ever_moved_ = true;
  }
  // Whether the pointer shows at now_ns.
  bool shown(std::int64_t now_ns, bool fullscreen) const {
    return !fullscreen && ever_moved_ && now_ns - moved_ns_ < hide_after_ns;
  }

 private:
  std::int64_t moved_ns_ = 0;
  bool ever_moved_ = false;
};

}  // namespace vespera
