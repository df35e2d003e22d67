// Prints the pace figures: the modelled and the measured real-time cost of one
// 20-glyph caption redraw, and the show time of each scene on the virtual host.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/sdl/sdl_host.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "sequence/intro.hpp"

using namespace vespera;

namespace {

// Twenty glyphs only with the spaces counted, the trailing one too; the 20 in main's cost sum must
// match this length.
constexpr Caption caption20 = "THe F¡RST 64K ¡NTRo "_cp;

void real_time_redraws() {
  // The final 0 keeps a driver already set in the environment; both calls must come before the SDL
  // host is built.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SdlHost sdl;
  Host host = sdl.host();
  Machine m(host);
  m.system.init_system();
  m.system.input = InputKind::console;
  m.screen.set_graphics_mode();
  constexpr int redraws = 280;
  // 16 to 50 is 35 levels counting both ends, so 280 / 35 = 8 passes; a changed range needs a new
  // divisor, or the average below is wrong.
  const CaptionFade f = fade(13, 11, caption20, {16, 50}, redraws / 35, PollMode::per_redraw);
  // Polls made before the clock starts keep first-call costs out of the average.
  for (int warm = 0; warm < 10; ++warm) check_escape(m);
  const auto t0 = std::chrono::steady_clock::now();
  fade_caption(m, f);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("20-glyph caption redraw with its poll, real-time host: %.2f ms measured (%d redraws)\n",
              seconds * 1000.0 / redraws, redraws);
}

// One start time is held, so scenes must end before the next starts; vh must be set before either
// callback runs.
struct SceneTimes : SceneObserver {
  VirtualHost* vh = nullptr;
  double started = 0;
  void scene_started(const char*) override { started = vh->seconds(); }
  void scene_ended(const char* name) override {
    std::printf("  %-24s %7.2f s (ends at %7.2f s)\n", name, vh->seconds() - started, vh->seconds());
  }
};

}  // namespace

int main() {
  const ClockUnits modelled = cost::print + 20 * cost::glyph + cost::poll;
  std::printf("20-glyph caption redraw with its poll, cost table: %.2f ms (a 70 Hz frame is 14.29 ms)\n",
              seconds_from_units(modelled) * 1000.0);
  real_time_redraws();
  std::printf("Show time per scene, virtual host, default pace:\n");
  VirtualHost vh;
  Host host = vh.host();
  Machine m(host);
  SceneTimes times;
  times.vh = &vh;
  m.scene_observer = &times;
  const int status = run_show(m);
  std::printf("  whole show: %.2f s, exit status %d\n", vh.seconds(), status);
  return 0;
}
