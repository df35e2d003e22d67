#pragma once
// A machine on the virtual host, for tests that run services or scenes.
#include <functional>
#include <map>
#include <string>

#include "platform/virtual/virtual_host.hpp"
#include "sequence/intro.hpp"

namespace vespera::test {

// A screen in the graphics mode, with no host.
inline Screen graphics_screen() {
  Screen s;
  s.start_display();
  s.set_graphics_mode();
  return s;
}

// The virtual host's observer as functions, for a test that watches one thing or two.
struct HostWatch final : VirtualHostObserver {
  std::function<void(ClockUnits, std::uint16_t, bool)> tone;
  std::function<void(ClockUnits)> present;
  std::function<void(ClockUnits, const ScreenState&)> mode;
  std::function<void(std::uint64_t, ClockUnits)> frame;
  std::function<void(ClockUnits)> charge;

  void tone_changed(ClockUnits t, std::uint16_t divisor, bool on) override {
    if (tone) tone(t, divisor, on);
  }
  void presented(ClockUnits t) override {
    if (present) present(t);
  }
  void mode_switched(ClockUnits t, const ScreenState& screen) override {
    if (mode) mode(t, screen);
  }
  void frame_due(std::uint64_t k, ClockUnits t) override {
    if (frame) frame(k, t);
  }
  void charged(ClockUnits cost) override {
    if (charge) charge(cost);
  }
};

struct VirtualMachine {
  VirtualMachine() { vh.observer = &watch; }
  HostWatch watch;
  VirtualHost vh;
  Host host = vh.host();
  Machine m{host};
  int status = -1;

  // Runs body as the program would (errors reported, exit turned into a status).
  int run(const std::function<void(Machine&)>& body) {
    status = run_program(m.system, [&] {
      m.system.init_system();
      body(m);
    });
    return status;
  }
  ScreenState& screen() { return m.screen.state; }
};

// The text of one row of a text screen (CP437 bytes), trailing blanks kept.
inline std::string text_row(const ScreenState& s, int row) {
  std::string out;
  for (int c = 1; c <= s.columns; ++c) out += static_cast<char>(s.cell(row, c).character);
  return out;
}

// Bounding test of a graphics cell: does any pixel of cell (row, column) have color?
inline int cell_color(const ScreenState& s, int row, int column) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int p = s.pixel((column - 1) * 8 + x, (row - 1) * 8 + y);
      if (p != 0) return p;
    }
  return 0;
}

inline constexpr PhysicalKey key_escape{scan::escape, false};
inline constexpr PhysicalKey key_space{scan::space, false};
inline constexpr PhysicalKey key_a{0x1E, false};
inline constexpr PhysicalKey key_f1{scan::f1, false};
inline constexpr PhysicalKey key_shift{scan::left_shift, false};

}  // namespace vespera::test

namespace vespera::test {

// Keeps copies of the screen at chosen polls (after the poll returned).
struct PollSnapshots : PollObserver {
  std::map<std::uint64_t, ScreenState> wanted;
  void before_poll(std::uint64_t) override {}
  void after_poll(std::uint64_t n, const KeyString&) override {
    if (const auto it = wanted.find(n); it != wanted.end()) it->second = *screen;
  }
  const ScreenState* screen = nullptr;
};

// Runs the scenes of the show up to and including the named one.
inline void run_scenes_until(Machine& m, const std::string& last) {
  for (const Scene& scene : scene_list) {
    scene.run(m);
    if (last == scene.name) return;
  }
}

}  // namespace vespera::test
