// The window's keys that travel through the show, and where each leads.
#include <gtest/gtest.h>

#include "platform/scene_keys.hpp"

namespace vespera {
namespace {

TEST(SceneKeys, WhereEachKeyLeads) {
  struct Case {
    SceneStep step;
    std::size_t current;
    double seconds_in;
    std::optional<std::size_t> target;
  };
  // With 12 scenes, numbered 0 to 11, next from 11 has no target. Back leads to the previous scene
  // only within the first two seconds: 1.99 s into scene 9 gives 8, exactly 2.0 s gives 9 again,
  // and scene 0 stays 0.
  const Case cases[] = {
      {SceneStep::next, 3, 0.5, 4},  {SceneStep::next, 11, 9.0, std::nullopt},
      {SceneStep::back, 9, 1.99, 8}, {SceneStep::back, 9, 2.0, 9},
      {SceneStep::back, 0, 0.1, 0},  {SceneStep::beginning, 7, 30.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scene_step_target(c.step, c.current, c.seconds_in, 12), c.target)
        << static_cast<int>(c.step) << " from " << c.current << " at " << c.seconds_in << " s";
  }
  EXPECT_EQ(scene_step_of({scan::page_down, true}), SceneStep::next);
  EXPECT_EQ(scene_step_of({scan::page_up, true}), SceneStep::back);
  EXPECT_EQ(scene_step_of({scan::home, true}), SceneStep::beginning);
  // The flag separates two keys that share a scan code, so false must give no step.
  EXPECT_EQ(scene_step_of({scan::page_down, false}), std::nullopt) << "the keypad's 3 stays the show's";
}

}  // namespace
}  // namespace vespera
