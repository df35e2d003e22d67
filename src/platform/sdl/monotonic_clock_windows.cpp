// The Windows side of the host's sleeps. The C++ library's sleep there is Sleep() in
// whole milliseconds, rounded down: a sleep of less than one returns at once, and the
// pace's short waits became a busy loop on a whole core. A high-resolution waitable timer
// (Windows 10 1803 and later) sleeps to the tenth of a millisecond; without one, Sleep
// rounded up, which SDL's 1 ms timer period keeps close.
#include <windows.h>

#include "platform/sdl/monotonic_clock.hpp"

namespace vespera {
namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which mingw-w64's headers do not have yet.
constexpr DWORD high_resolution = 0x00000002;

// One timer for each thread that sleeps, made at its first sleep and kept.
HANDLE thread_timer() {
  thread_local HANDLE timer = [] {
    HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, high_resolution, TIMER_ALL_ACCESS);
    return t != nullptr ? t : INVALID_HANDLE_VALUE;
  }();
  return timer;
}

}  // namespace

void sleep_ns(std::int64_t ns) {
  if (ns <= 0) return;
  HANDLE timer = thread_timer();
  if (timer != INVALID_HANDLE_VALUE) {
    // Relative, in units of 100 ns: negative.
    LARGE_INTEGER due;
    due.QuadPart = -((ns + 99) / 100);
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0) {
      WaitForSingleObject(timer, INFINITE);
      return;
    }
  }
  Sleep(static_cast<DWORD>((ns + 999'999) / 1'000'000));
}

}  // namespace vespera
