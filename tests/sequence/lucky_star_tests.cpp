// The lucky star: its frames in the ramps' colors, and the key that ends it.
#include <gtest/gtest.h>

#include <set>

#include "scene_checks.hpp"

namespace vespera {
namespace {

using test::row_shows;
using test::VirtualMachine;

// Polls before the star scene: the title and first story (692), the party screen (145),
// the second story (960), the sweeps (16,800), the first tune's fade (16) and the four
// lines between the parts (64).
constexpr std::uint64_t before_star = 692 + 145 + 960 + 16800 + 16 + 64;
constexpr std::uint64_t first_frame = before_star + 255 + 1;

struct StarRun {
  std::uint64_t scene_polls = 0;
  ScreenState last_frame{};
  ScreenState after{};
};

StarRun run_star(std::vector<std::pair<std::uint64_t, PhysicalKey>> keys, std::uint64_t last_frame_poll) {
  VirtualMachine vm;
  struct Observer : test::PollSnapshots {
    std::vector<std::pair<std::uint64_t, PhysicalKey>> keys;
    VirtualHost* vh = nullptr;
    void before_poll(std::uint64_t n) override {
      for (const auto& [at, key] : keys) {
        if (at == n) vh->press({vh->now(), key, {}});
      }
    }
  } observer;
  observer.keys = std::move(keys);
  observer.vh = &vm.vh;
  observer.screen = &vm.screen();
  observer.wanted = {{last_frame_poll, {}}};
  vm.m.system.poll_observer = &observer;
  StarRun run;
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, "between_parts");
    const auto polls = m.system.poll_count;
    lucky_star(m);
    run.scene_polls = m.system.poll_count - polls;
    run.after = m.screen.state;
  });
  run.last_frame = observer.wanted[last_frame_poll];
  return run;
}

TEST(LuckyStar, FiveHundredAndThreeFramesInTheRampsColors) {
  const StarRun run = run_star({}, first_frame + 502);
  EXPECT_EQ(run.scene_polls, 255u + 503u + 14u * 4u);
  const ScreenState& s = run.last_frame;
  for (int k = 1; k <= 64; ++k) EXPECT_EQ(s.palette[k], (Rgb{63, static_cast<std::uint8_t>(64 - k), 0})) << k;
  std::set<int> colors;
  for (const std::uint8_t p : s.pixels) colors.insert(p);
  EXPECT_EQ(colors.count(64), 0u) << "entry 64 is set but never drawn";
  for (const int c : colors) EXPECT_TRUE(c >= 0 && c <= 63) << c;
  EXPECT_GT(colors.size(), 50u) << "the trail keeps earlier frames' colors";
  // The captions stay readable inside the inner hexagon.
  EXPECT_TRUE(row_shows(s, 11, 20, "My"_cp, 63));
  EXPECT_TRUE(row_shows(s, 13, 16, "LuCKy STaR!"_cp, 32));
  EXPECT_EQ(s.pixel(0, 0), 0) << "outside the circle nothing is drawn";
  EXPECT_NE(s.pixel(287, 100), 0) << "the star reaches the unit circle";
  // Afterwards: the ordinary screen again, and the question.
  EXPECT_EQ(run.after.palette, default_palette);
  EXPECT_FALSE(run.after.window.in_force);
  EXPECT_TRUE(row_shows(run.after, 13, 12, "A¡N'T THaT SWeeT?"_cp, 45));
  EXPECT_EQ(run.after.pixel(287, 100), 0);
}

TEST(LuckyStar, SpaceEndsTheStarOnlyWhenTheStarReadsIt) {
  EXPECT_EQ(run_star({{first_frame, test::key_space}}, first_frame).scene_polls, 255u + 1u + 56u)
      << "space on the first frame: one frame";
  EXPECT_EQ(run_star({{before_star + 10, test::key_space}}, first_frame).scene_polls, 255u + 503u + 56u)
      << "a space during the palette ramp is consumed there";
  // Escape during the star is consumed and ignored; the next one quits in the fade.
  VirtualMachine vm;
  struct Presses : PollObserver {
    VirtualHost* vh = nullptr;
    void before_poll(std::uint64_t n) override {
      if (n == first_frame + 100 || n == first_frame + 503) vh->press({vh->now(), test::key_escape, {}});
    }
    void after_poll(std::uint64_t, const KeyString&) override {}
  } presses;
  presses.vh = &vm.vh;
  vm.m.system.poll_observer = &presses;
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.vh.final_text(), "\nQu¡TTeR!!!\n\n");
  EXPECT_EQ(vm.m.system.poll_count, first_frame + 503) << "quit at the fade's first redraw";
}

}  // namespace
}  // namespace vespera
