// The web page's program: the show on the web host in real time, or on the virtual host
// in the page's deterministic mode. The page's script calls these functions (exported
// by name, see cmake/web.cmake); web_run is the one that yields to the page.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/guard_main.hpp"
#include "base/key_table.hpp"
#include "base/speed_range.hpp"
#include "platform/scene_keys.hpp"
#include "platform/viewport.hpp"
#include "platform/virtual/key_script.hpp"
#include "platform/virtual/travel_host.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "platform/web/page.hpp"
#include "platform/web/web_host.hpp"
#include "screen/text_dump.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

// The scene the show begins at (?start=SCENE), and the scene playing now.
std::size_t start_scene = 0;
std::size_t current_scene = 0;

// Tells the page of every scene end and poll from the start scene on; presses the
// script's keys at their polls.
struct PageObserver final : SceneObserver, PollObserver {
  VirtualHost* virtual_host = nullptr;
  KeySchedule* keys = nullptr;
  SceneObserver* next = nullptr;  // the real-time run's scene tracker
  bool started = true;            // false until the start scene starts (the virtual pace's way there)

  void scene_started(const char* name) override {
    current_scene = find_scene(name).value_or(0);
    if (current_scene == start_scene) started = true;
    if (next != nullptr) next->scene_started(name);
  }
  void scene_ended(const char* name) override {
    if (started) vespera_page_checkpoint(0, name, 0);
  }
  void before_poll(std::uint64_t n) override {
    if (virtual_host != nullptr && keys != nullptr) keys->before_poll(*virtual_host, n);
  }
  void after_poll(std::uint64_t n, const KeyString&) override {
    if (started) vespera_page_checkpoint(1, "", static_cast<double>(n));
  }
};

// The real-time run goes through the travel host: from the start scene, or again from
// another scene when the page asks (its keys and its scene list).
struct RealTimeRun {
  explicit RealTimeRun(int audio_rate) : web(audio_rate) {}
  WebHost web;
  Host web_host = web.host();
  TravelHost travel{web_host};
  Host host = travel.host();
  std::unique_ptr<Machine> machine{};
  SceneTracker tracker{[] { return static_cast<std::int64_t>(vespera_page_clock_ms() * 1e6); }};
};

// Asked for by the page between the show's steps, taken after its next yield.
std::optional<SceneStep> pending_step;
std::optional<std::size_t> pending_scene;
int runs_begun = 0;  // the page tells a jump's first frame by this

struct VirtualRun {
  VirtualHost vh;
  Host host = vh.host();
  Machine machine{host};
  PageCanvas canvas{};
};

// The run in progress (the page calls in between its yields), and the deterministic
// mode's key script, set before the run.
RealTimeRun* real_time = nullptr;
VirtualRun* virtual_run = nullptr;
std::vector<PlannedKey> scripted_keys;
// The page's speed= (checked by web_set_speed), and the polls of the run that ended last.
double page_speed = 1.0;
std::uint64_t polls_at_end = 0;

// In the deterministic mode the page draws a frame after this much of its own time
// spent on the show: as fast as the page can draw.
constexpr double virtual_slice_ms = 8.0;
constexpr int virtual_frame_rate = 70;

const ScreenState* current_screen() {
  if (real_time != nullptr) return real_time->machine ? &real_time->machine->screen.state : nullptr;
  if (virtual_run != nullptr) return &virtual_run->machine.screen.state;
  return nullptr;
}

PageCanvas* current_canvas() {
  if (real_time != nullptr) return &real_time->web.canvas();
  if (virtual_run != nullptr) return &virtual_run->canvas;
  return nullptr;
}

int play(Machine& machine, SceneObserver& scenes, PollObserver& polls) {
  machine.scene_observer = &scenes;
  machine.system.poll_observer = &polls;
  const int status = run_show(machine);
  polls_at_end = machine.system.poll_count;
  return status;
}

void page_error_line(const std::string& line) {
  const std::string text = line + "\n";
  vespera_page_error_text(text.data(), static_cast<int>(text.size()));
}

int run_real_time(double speed, int audio_rate) {
  auto run = std::make_unique<RealTimeRun>(audio_rate);
  run->web.set_speed(speed);
  PageObserver observer;
  observer.next = &run->tracker;
  run->travel.next_observer = &observer;
  run->travel.on_arrival = [&](const Arrival& at) {
    run->web.pace().restart_at(at.show_time, at.show_time + at.until_system_tick);
  };
  run->web.after_yield = [&] {
    const auto step = pending_step;
    const auto scene = pending_scene;
    pending_step.reset();
    pending_scene.reset();
    if (scene) throw SceneJump{*scene};
    if (step) run->tracker.take(*step);
  };
  real_time = run.get();
  std::size_t start = start_scene;
  int status = 0;
  for (;;) {
    run->travel.begin_run(start, speed);
    run->machine = std::make_unique<Machine>(run->host);
    ++runs_begun;
    try {
      status = play(*run->machine, run->travel, observer);
    } catch (const SceneJump& to) {
      // The tune fades out as the speaker always does; the show begins again there.
      run->machine->player.stop_player();
      start = to.scene;
      continue;
    }
    break;
  }
  run->web.canvas().show(run->machine->screen.state, true);
  vespera_page_checkpoint(2, "", 0);
  real_time = nullptr;
  return status;
}

int run_virtual(double speed) {
  auto run = std::make_unique<VirtualRun>();
  VirtualHost& vh = run->vh;
  vh.set_speed(speed);
  vh.set_terminals(true, false);  // the keys come from the script; nobody answers a prompt
  KeySchedule keys(scripted_keys);
  keys.press_timed(vh);
  double slice_start_ms = vespera_page_clock_ms();
  vh.set_frame_rate(virtual_frame_rate);
  PageObserver observer;
  // From a start scene on: the virtual pace's way there draws nothing and tells nothing.
  observer.started = start_scene == 0;
  vh.on_frame = [&](std::uint64_t, ClockUnits) {
    if (!observer.started || vespera_page_clock_ms() - slice_start_ms < virtual_slice_ms) return;
    run->canvas.show(run->machine.screen.state);
    vespera_page_next_frame();
    slice_start_ms = vespera_page_clock_ms();
  };
  observer.virtual_host = &vh;
  observer.keys = &keys;
  virtual_run = run.get();
  const int status = play(run->machine, observer, observer);
  if (!vh.error_text().empty()) {
    vespera_page_error_text(vh.error_text().data(), static_cast<int>(vh.error_text().size()));
  }
  for (const std::string& line : keys.not_pressed(vh.now(), polls_at_end)) page_error_line(line);
  // The final text as the real-time run gives it, in the final screen's colours.
  const std::string final_text = vh.final_text().empty() ? "" : text_screen_utf8(run->machine.screen.state, true);
  vespera_page_final_text(final_text.data(), static_cast<int>(final_text.size()));
  run->canvas.show(run->machine.screen.state, true);
  vespera_page_checkpoint(2, "", 0);
  virtual_run = nullptr;
  return status;
}

}  // namespace
}  // namespace vespera

using namespace vespera;

extern "C" {

// Plays the show once and returns its exit status: in real time with sound at
// audio_rate (0: silent), or on the virtual pace with the keys scripted before.
int web_run(int deterministic, int audio_rate) {
  current_scene = start_scene;
  const int status = guard_main(
      "vespera", [&] { return deterministic != 0 ? run_virtual(page_speed) : run_real_time(page_speed, audio_rate); },
      page_error_line);
  real_time = nullptr;  // gone with its run, even when an exception ended it
  virtual_run = nullptr;
  return status;
}

// The page's speed= (size bytes of UTF-8, which may hold a NUL), as the programs take
// --speed; returns why it is none as one line, or an empty string.
const char* web_set_speed(const char* text, int size) {
  static std::string why;
  const std::string value(text, static_cast<std::size_t>(size));
  const auto speed = read_speed(value);
  why = speed ? "" : "speed: " + speed_refusal(value);
  if (speed) page_speed = *speed;
  return why.c_str();
}

// The scenes: how many, the name of each (as vespera-render's --stop-after names them).
int web_scene_count() { return static_cast<int>(scene_list.size()); }
const char* web_scene_name(int scene) { return scene_list[static_cast<std::size_t>(scene)].name; }

// The show time in seconds at which each scene starts at the page's pace factor: the
// whole show on the virtual pace, without drawing (a few hundred milliseconds).
const double* web_scene_starts() {
  static std::array<double, scene_list.size()> starts{};
  struct Starts final : SceneObserver {
    VirtualHost* vh = nullptr;
    void scene_started(const char* name) override { starts[find_scene(name).value_or(0)] = vh->seconds(); }
    void scene_ended(const char*) override {}
  };
  auto vh = std::make_unique<VirtualHost>();
  vh->set_speed(page_speed);
  vh->set_terminals(true, false);
  Host host = vh->host();
  auto machine = std::make_unique<Machine>(host);
  Starts observer;
  observer.vh = vh.get();
  machine->scene_observer = &observer;
  run_show(*machine);
  return starts.data();
}

// The next run begins at this scene's start (?start=SCENE).
void web_set_start(int scene) { start_scene = static_cast<std::size_t>(scene); }
// The scene playing now, and how many runs have begun (one more after each jump).
int web_current_scene() { return static_cast<int>(current_scene); }
int web_runs_begun() { return runs_begun; }
// The page's scene keys: PageDown (0), PageUp (1), Home (2); and its scene list, to a
// scene's start. Taken at the show's next step.
void web_scene_step(int step) {
  if (real_time == nullptr || step < 0 || step > 2) return;
  pending_step = static_cast<SceneStep>(step);
}
void web_go_to_scene(int scene) {
  if (real_time == nullptr || scene < 0 || scene >= static_cast<int>(scene_list.size())) return;
  pending_scene = static_cast<std::size_t>(scene);
}

// Adds a key press to the deterministic mode's script, as vespera-render's --key takes
// it (WHEN=KEY, size bytes); returns why it is none as one line, or an empty string.
const char* web_script_key(const char* text, int size) {
  static std::string why;
  PlannedKey key;
  why = read_key_option("key", '=', std::string(text, static_cast<std::size_t>(size)), key);
  if (why.empty()) scripted_keys.push_back(key);
  return why.c_str();
}

// The key table's rows, for the page to map KeyboardEvent.code to a row.
int web_key_count() { return static_cast<int>(key_table().size()); }
const char* web_key_code(int row) {
  static std::string code;
  code = std::string(key_table()[static_cast<std::size_t>(row)].code);
  return code.c_str();
}

// A key went down on the page (row -1: a key the PC keyboard does not have); the
// modifier bits are Shift 1, Ctrl 2, Alt 4, Caps Lock 8, Num Lock 16.
void web_key(int row, int modifier_bits) {
  if (real_time == nullptr) return;
  real_time->web.key_went_down(row,
                               Modifiers{(modifier_bits & 1) != 0, (modifier_bits & 2) != 0, (modifier_bits & 4) != 0,
                                         (modifier_bits & 8) != 0, (modifier_bits & 16) != 0});
}

// The next count samples of sound, as floats; silence when no show plays.
const float* web_audio(int count) {
  static std::array<float, WebHost::max_audio_samples> silence{};
  if (real_time == nullptr || count < 0) return silence.data();
  return real_time->web.fill_audio(static_cast<std::size_t>(count));
}

// The page's sound did not start: the show goes on silently, its music ticks from the clock.
void web_sound_lost() {
  if (real_time != nullptr) real_time->web.sound_lost();
}

// Music ticks run so far in this run.
double web_music_ticks() {
  if (real_time != nullptr) return static_cast<double>(real_time->web.music_ticks());
  if (virtual_run != nullptr) return static_cast<double>(virtual_run->vh.music_ticks());
  return 0;
}

// Key polls of the show so far in this run, or in the run that ended last: how far the
// script has come.
double web_polls() {
  if (real_time != nullptr && real_time->machine) return static_cast<double>(real_time->machine->system.poll_count);
  if (virtual_run != nullptr) return static_cast<double>(virtual_run->machine.system.poll_count);
  return static_cast<double>(polls_at_end);
}

// Where a width x height picture goes on a canvas of the given size: x, y, w, h of the
// 4:3 rectangle, then the size of the nearest-neighbour pre-scale (sharp bilinear).
const int* web_fit(int canvas_w, int canvas_h, int source_w, int source_h) {
  static std::array<int, 6> fit{};
  const Rect r = fit_4_3(canvas_w, canvas_h);
  fit = {r.x, r.y, r.w, r.h, source_w * prescale_factor(source_w, r.w), source_h * prescale_factor(source_h, r.h)};
  return fit.data();
}

// The screen as it is now, for the page's test interface, handed to the canvas as well:
// graphics (0) or text (1), width, height, then the addresses of the RGBA picture, the
// 320x200 palette indices and the 256 palette entries (6-bit red, green, blue).
const std::uintptr_t* web_capture() {
  static std::array<std::uintptr_t, 6> info{};
  const ScreenState* s = current_screen();
  PageCanvas* canvas = current_canvas();
  if (s == nullptr || canvas == nullptr) return nullptr;
  canvas->show(*s, true);
  info = {s->mode == Mode::graphics ? 0u : 1u,
          static_cast<std::uintptr_t>(canvas->width()),
          static_cast<std::uintptr_t>(canvas->height()),
          reinterpret_cast<std::uintptr_t>(canvas->rgba()),
          reinterpret_cast<std::uintptr_t>(s->pixels.data()),
          reinterpret_cast<std::uintptr_t>(s->palette.data())};
  return info.data();
}
}
