// Nothing is allocated while the show runs: the whole show on the virtual host, with
// every allocation of the process counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "helpers.hpp"
#include "platform/screen_lines.hpp"

// The replacements below pair malloc with free; once inlined, GCC takes them for the
// library's own operators and warns of a mismatch that is not there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vespera {
namespace {

TEST(Allocation, NoneWhileTheShowRuns) {
  test::VirtualMachine vm;
  struct Start : SceneObserver {
    void scene_started(const char* name) override {
      if (std::string_view(name) == "start") counting = true;
    }
    void scene_ended(const char*) override {}
  } start;
  vm.m.scene_observer = &start;
  // The show's last mode switch leads to the farewell; the exit that follows may allocate.
  vm.watch.mode = [](ClockUnits, const ScreenState& s) {
    if (s.mode == Mode::text && s.columns == 80) counting = false;
  };
  vm.run([](Machine& m) { run_intro(m); });
  counting = false;
  EXPECT_EQ(vm.status, 0);
  EXPECT_GT(vm.vh.seconds(), 90.0) << "the whole show ran";
  EXPECT_EQ(allocations.load(), 0);
}

// The screen read as lines at every frame, as the window's --captions and the page do.
TEST(Allocation, NoneWhileTheScreenIsReadAsLines) {
  test::VirtualMachine vm;
  ScreenLines lines;
  std::size_t said = 0;
  vm.vh.set_frame_rate(60);
  vm.watch.frame = [&](std::uint64_t, ClockUnits t) {
    counting = true;
    said += lines.look(vm.screen(), t).size();
    said += lines.finish(vm.screen()).size();
    counting = false;
  };
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_GT(said, 50u);
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace vespera
