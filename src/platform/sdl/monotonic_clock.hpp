#pragma once
// The real-time host's one clock: monotonic, unmoved by changes of the wall clock.
#include <chrono>
#include <cstdint>

namespace vespera {

inline std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace vespera
