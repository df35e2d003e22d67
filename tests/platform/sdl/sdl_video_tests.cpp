// The window's frames on SDL's headless video driver: a frame is presented when the
// screen changed and only then, on each of the ways to the window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl/sdl_host.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

struct HeadlessMachine {
  explicit HeadlessMachine(VideoPath path) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sdl.set_video_path(path);
    m.system.init_system();
    m.screen.set_graphics_mode();
  }
  ~HeadlessMachine() { unsetenv("SDL_VIDEODRIVER"); }
  // Real time passes, the work done in steps of a millisecond, as the show's are.
  void pass(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 1000); ++i) m.host.time.charge(units_per_second / 1000);
  }
  SdlHost sdl;
  Host host = sdl.host();
  Machine m{host};
};

TEST(SdlVideo, AScreenThatDoesNotChangeIsNotPresentedAgain) {
  for (const VideoPath path : {VideoPath::surface, VideoPath::software, VideoPath::accelerated}) {
    SCOPED_TRACE(video_path_name(path));
    HeadlessMachine r(path);
    // The dummy driver has no GPU renderer: asked for one, the host takes SDL's software one.
    EXPECT_EQ(r.sdl.video_path(), path == VideoPath::accelerated ? VideoPath::software : path);
    Screen& screen = r.m.screen;
    r.pass(0.2);
    const std::uint64_t first = r.sdl.presents();
    EXPECT_EQ(first, 1u) << "the new black screen, once";
    r.pass(0.5);
    EXPECT_EQ(r.sdl.presents(), first) << "half a second of a still screen: no frame";

    struct Step {
      const char* what;
      std::function<void()> change;
      int frames;
    };
    const Step steps[] = {
        {"a pixel", [&] { screen.state.pixel(100, 50) = 7; }, 1},
        {"the same pixel value again", [&] { screen.state.pixel(100, 50) = 7; }, 0},
        {"a line", [&] { screen.draw_line(Point(0, 0), Point(319, 199), 40); }, 1},
        {"a palette entry as it is", [&] { screen.set_palette_entry(40, 0x3F); }, 0},
        {"another color for an index", [&] { screen.set_palette_entry(40, 0x3F3F); }, 1},
        {"a glyph", [&] { screen.draw_glyph(3, 3, 'A'); }, 1},
        {"the text mode", [&] { screen.set_text_mode(80, 25); }, 1},
        {"a text cell", [&] { screen.draw_glyph(25, 80, 'Z'); }, 1},
        {"the same text cell", [&] { screen.draw_glyph(25, 80, 'Z'); }, 0},
        {"the 40-column grid", [&] { screen.set_text_mode(40, 25); }, 1},
        {"nothing", [] {}, 0},
    };
    for (const Step& step : steps) {
      const std::uint64_t before = r.sdl.presents();
      step.change();
      r.pass(0.1);
      EXPECT_EQ(r.sdl.presents() - before, static_cast<std::uint64_t>(step.frames)) << step.what;
    }
    r.m.system.run_shutdown();
  }
}

TEST(SdlVideo, ChangesEveryStepPresentAtMostOncePerRefresh) {
  HeadlessMachine r(VideoPath::surface);
  r.pass(0.1);
  const std::uint64_t before = r.sdl.presents();
  // A pixel changes every millisecond for a second: the window shows it at its refresh.
  for (int i = 0; i < 1000; ++i) {
    r.m.screen.state.pixel(i % 320, 10) = static_cast<std::uint8_t>(i);
    r.m.host.time.charge(units_per_second / 1000);
  }
  const std::uint64_t frames = r.sdl.presents() - before;
  EXPECT_GE(frames, 30u);
  EXPECT_LE(frames, 65u) << "the dummy display refreshes at 60 Hz";
  r.m.system.run_shutdown();
}

}  // namespace
}  // namespace vespera
