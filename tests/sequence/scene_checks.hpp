#pragma once
// What the scenes' tests share: a cell and a row of text on the screen, the polls of the
// scenes before the one checked, and the show run with an Escape in a scene.
#include <cstdint>
#include <string>

#include "helpers.hpp"
#include "screen/font.hpp"

namespace vespera::test {

// Does the cell hold exactly this glyph in this color?
inline bool cell_shows(const ScreenState& s, int row, int column, std::uint8_t byte, int color) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool set = (font_8x8[byte * 8 + y] & (0x80 >> x)) != 0;
      if (s.pixel((column - 1) * 8 + x, (row - 1) * 8 + y) != (set ? color : 0)) return false;
    }
  return true;
}

inline bool row_shows(const ScreenState& s, int row, int column, Caption text, int color) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!cell_shows(s, row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), color)) return false;
  }
  return true;
}

// Polls of the title fades: six fade-ins of 14 colors, six fade-outs of 17, 2 redraws.
constexpr std::uint64_t title_polls = 6 * (14 + 17) * 2;

constexpr std::uint64_t story_one_polls = 62 * 6 + 10 * 32;  // 692: the polls before the party screen

// Runs the show with a key pressed just before one poll counted from a scene's start.
struct SceneRun {
  std::uint64_t scene_first_poll = 0;
  ScreenState at_poll{};
  int status = -1;
  std::string final_text;
  std::uint64_t polls = 0;
};

inline SceneRun run_with_escape_in(const char* scene, double seconds_after_start) {
  VirtualMachine vm;
  struct Observer : SceneObserver, PollObserver {
    const char* scene = nullptr;
    double delay = 0;
    VirtualHost* vh = nullptr;
    SceneRun* run = nullptr;
    ScreenState* screen = nullptr;
    Machine* m = nullptr;
    void scene_started(const char* name) override {
      if (std::string(name) != scene) return;
      run->scene_first_poll = m->system.poll_count + 1;
      vh->press({vh->now() + static_cast<ClockUnits>(delay * units_per_second), test::key_escape, {}});
    }
    void scene_ended(const char*) override {}
    void before_poll(std::uint64_t) override {}
    void after_poll(std::uint64_t n, const KeyString&) override {
      if (n == run->scene_first_poll) run->at_poll = *screen;
    }
  } observer;
  SceneRun run;
  observer.scene = scene;
  observer.delay = seconds_after_start;
  observer.vh = &vm.vh;
  observer.run = &run;
  observer.screen = &vm.screen();
  observer.m = &vm.m;
  vm.m.scene_observer = &observer;
  vm.m.system.poll_observer = &observer;
  run.status = vm.run([](Machine& m) { run_intro(m); });
  run.final_text = vm.vh.final_text();
  run.polls = vm.m.system.poll_count;
  return run;
}

}  // namespace vespera::test
