// Prints what the zlib level of the frames costs and saves: the whole show at 70 frames a
// second, each distinct picture encoded once on one thread (as vespera-render --frames
// does, less the threads and the files), for each level: the encoding time, the bytes of
// all the frame files and their size beside level 6 (the stills' level).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/screen_png.hpp"
#include "platform/shown_screen.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "sequence/intro.hpp"

using namespace vespera;

namespace {

struct Figures {
  double seconds = 0;
  std::uint64_t bytes = 0, frames = 0, encoded = 0;
};

Figures encode_show(int level) {
  VirtualHost vh;
  Host host = vh.host();
  Machine m(host);
  ShownScreen last;
  std::vector<std::uint8_t> png;
  Figures f;
  vh.set_frame_rate(70);
  struct Frames final : VirtualHostObserver {
    Machine& m;
    ShownScreen& last;
    std::vector<std::uint8_t>& png;
    Figures& f;
    int level;
    Frames(Machine& m, ShownScreen& last, std::vector<std::uint8_t>& png, Figures& f, int level)
        : m(m), last(last), png(png), f(f), level(level) {}
    void frame_due(std::uint64_t, ClockUnits) override {
      ++f.frames;
      if (!last.take_changes(m.screen.state).empty()) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!encode_screen_png(png, m.screen.state, level)) std::fprintf(stderr, "encoding failed\n");
        f.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++f.encoded;
      }
      f.bytes += png.size();
    }
  } frames(m, last, png, f, level);
  vh.observer = &frames;
  (void)run_program(m.system, [&] {
    m.system.init_system();
    run_intro(m);
  });
  return f;
}

}  // namespace

int main() {
  const Figures base = encode_show(6);
  std::printf("whole show: %llu frames, %llu distinct pictures encoded\n", static_cast<unsigned long long>(base.frames),
              static_cast<unsigned long long>(base.encoded));
  std::printf("level  encoding s (one thread)  all files MB  size beside level 6\n");
  for (const int level : {1, 2, 3, 4, 5, 6, 9}) {
    const Figures f = level == 6 ? base : encode_show(level);
    std::printf("%5d  %24.3f  %12.2f  %+18.1f %%\n", level, f.seconds, static_cast<double>(f.bytes) / 1e6,
                100.0 * (static_cast<double>(f.bytes) / static_cast<double>(base.bytes) - 1));
  }
  return 0;
}
