/*
 * Hands positive durations to the standard library's sleep and ignores the rest.
 */
#include "platform/sdl/monotonic_clock.hpp"

#include <thread>

namespace vespera {

void sleep_ns(std::int64_t ns) {
  if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

}  // namespace vespera
