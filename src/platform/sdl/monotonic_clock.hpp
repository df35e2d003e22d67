#pragma once
// The real-time host's one clock: monotonic, unmoved by changes of the wall clock; and
// its sleeps, which end no earlier than asked and not much later (POSIX:
// monotonic_clock.cpp; Windows: monotonic_clock_windows.cpp).
#include <chrono>
#include <cstdint>

namespace vespera {

inline std::int64_t monotonic_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sleeps the calling thread for ns nanoseconds (nothing for ns <= 0).
void sleep_ns(std::int64_t ns);

inline void sleep_ms(int ms) { sleep_ns(std::int64_t{ms} * 1'000'000); }

}  // namespace vespera
