// The web page's program: the show on the web host in real time, or on the virtual host
// in the page's deterministic mode. The page's script calls these functions (exported
// by name, see cmake/web.cmake); web_run is the one that yields to the page.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/show_driver.hpp"
#include "base/guard_main.hpp"
#include "base/key_table.hpp"
#include "base/pace.hpp"
#include "base/speed_range.hpp"
#include "platform/scene_keys.hpp"
#include "platform/screen_lines.hpp"
#include "platform/viewer_pause.hpp"
#include "platform/viewport.hpp"
#include "platform/virtual/key_script.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "platform/web/page.hpp"
#include "platform/web/web_host.hpp"
#include "screen/text_dump.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

// In the deterministic mode the page draws a frame after this much of its own time
// spent on the show: as fast as the page can draw.
constexpr double virtual_slice_ms = 8.0;
constexpr int virtual_frame_rate = screen_refresh_hz;

// Tells the page of every scene end and poll from the start scene on; presses the
// script's keys at their polls.
struct PageObserver final : SceneObserver, PollObserver {
  std::size_t start_scene = 0;
  std::size_t current_scene = 0;
  VirtualHost* virtual_host = nullptr;
  KeySchedule* keys = nullptr;
  bool started = true;  // false until the start scene starts (the virtual pace's way there)

  void scene_started(const char* name) override {
    current_scene = find_scene(name).value_or(0);
    if (current_scene == start_scene) started = true;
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

void page_error_line(const std::string& line) {
  const std::string text = line + "\n";
  vespera_page_error_text(text.data(), static_cast<int>(text.size()));
}

// The page's program, the one object behind the exported functions: what the page sets
// before a run (start, speed, key script), the run in progress (the page calls in
// between the show's yields) and what the run that ended last leaves.
class PageProgram {
 public:
  // Plays the show once and returns its exit status.
  int run(bool deterministic, int audio_rate);

  // Before a run.
  const char* set_speed(std::string_view text);
  const char* script_key(std::string_view text);
  void set_start(std::size_t scene) { start_scene_ = scene; }
  double speed() const { return speed_; }

  // While a run plays in real time; nothing otherwise.
  void go_to_scene(std::size_t scene) {
    if (real_time_ != nullptr) pending_scene_ = scene;
  }
  // What a key that went down on the page was, as the window tells them.
  enum class KeyWas : int { show = 0, scene = 1, pause = 2 };
  KeyWas key(int row, Modifiers mods, bool repeat);
  const float* audio(int count);
  void sound_lost() {
    if (real_time_ != nullptr) real_time_->web.sound_lost();
  }

  // What the page reads of the run, or of the run that ended last.
  std::size_t current_scene() const { return observer_.current_scene; }
  int runs_begun() const { return runs_begun_; }
  double music_ticks() const;
  double polls() const;
  const std::uintptr_t* capture();

 private:
  // The real-time run: the show driver on the web host, from the start scene, or again
  // from another scene when the page asks (its keys and its scene list).
  struct RealTimeRun {
    RealTimeRun(PageProgram& page, int audio_rate);
    WebHost web;
    Host host = web.host();
    ShowDriver driver;
  };
  struct VirtualRun final : VirtualHostObserver {
    explicit VirtualRun(PageProgram& p) : page(p) { vh.observer = this; }
    PageProgram& page;
    VirtualHost vh;
    Host host = vh.host();
    Machine machine{host};
    PageCanvas canvas{};
    double slice_start_ms = 0;
    // Each frame of the virtual pace, from the start scene on.
    void frame_due(std::uint64_t, ClockUnits now) override;
  };

  int run_real_time(int audio_rate);
  int run_virtual();
  // Tells the page the lines of text the screen shows (now: the show time of a look; the
  // final screen, once the run is over).
  void tell(std::span<const ShownLine> lines);
  void look(const ScreenState& screen, ClockUnits now) { tell(said_.look(screen, now)); }
  // Asked for by the page between the show's steps, taken after its next yield.
  void take_pending();
  const ScreenState* current_screen();
  PageCanvas* current_canvas();

  std::size_t start_scene_ = 0;
  double speed_ = 1.0;  // the page's speed= (checked by set_speed)
  std::vector<PlannedKey> scripted_keys_;
  std::string refusal_;  // why the last speed= or key= was refused, or empty
  PageObserver observer_{};
  std::optional<SceneStep> pending_step_;
  std::optional<std::size_t> pending_scene_;
  int runs_begun_ = 0;  // the page tells a jump's first frame by this
  std::uint64_t polls_at_end_ = 0;
  RealTimeRun* real_time_ = nullptr;
  VirtualRun* virtual_run_ = nullptr;
  std::array<std::uintptr_t, 6> capture_{};
  ScreenLines said_{Reading::as_letters};  // what the page's screen reader is told
};

PageProgram::RealTimeRun::RealTimeRun(PageProgram& page, int audio_rate)
    : web(audio_rate),
      driver(host,
             ShowRounds{.on_round =
                            [&page](Machine& machine, int) {
                              machine.system.poll_observer = &page.observer_;
                              ++page.runs_begun_;
                            },
                        .start_scene = page.start_scene_,
                        .speed = page.speed_,
                        .on_arrival =
                            [this](const Arrival& at) {
                              web.pace().restart_at(at.show_time, at.show_time + at.until_system_tick);
                            },
                        .scenes = &page.observer_},
             [] { return static_cast<std::int64_t>(vespera_page_clock_ms() * 1e6); }) {
  web.set_speed(page.speed_);
  web.after_yield = [&page, this] {
    if (driver.machine() != nullptr) page.look(driver.machine()->screen.state, web.pace().now());
    page.take_pending();
  };
}

int PageProgram::run(bool deterministic, int audio_rate) {
  observer_ = PageObserver{};
  observer_.start_scene = start_scene_;
  observer_.current_scene = start_scene_;
  said_.clear();
  const int status = guard_main(
      player_program, [&] { return deterministic ? run_virtual() : run_real_time(audio_rate); }, page_error_line);
  real_time_ = nullptr;  // gone with its run, even when an exception ended it
  virtual_run_ = nullptr;
  return status;
}

void PageProgram::take_pending() {
  const auto step = pending_step_;
  const auto scene = pending_scene_;
  pending_step_.reset();
  pending_scene_.reset();
  if (scene) real_time_->driver.go_to(*scene);
  if (step) real_time_->driver.take(*step);
}

int PageProgram::run_real_time(int audio_rate) {
  auto run = std::make_unique<RealTimeRun>(*this, audio_rate);
  real_time_ = run.get();
  const int status = run->driver.play();
  polls_at_end_ = run->driver.machine()->system.poll_count;
  tell(said_.finish(run->driver.machine()->screen.state));
  run->web.canvas().show(run->driver.machine()->screen.state, true);
  vespera_page_checkpoint(2, "", 0);
  real_time_ = nullptr;
  return status;
}

int PageProgram::run_virtual() {
  auto run = std::make_unique<VirtualRun>(*this);
  VirtualHost& vh = run->vh;
  vh.set_speed(speed_);
  vh.set_terminals(true, false);  // the keys come from the script; nobody answers a prompt
  KeySchedule keys(scripted_keys_);
  keys.press_timed(vh);
  run->slice_start_ms = vespera_page_clock_ms();
  vh.set_frame_rate(virtual_frame_rate);
  // From a start scene on: the virtual pace's way there draws nothing and tells nothing.
  observer_.started = start_scene_ == 0;
  observer_.virtual_host = &vh;
  observer_.keys = &keys;
  virtual_run_ = run.get();
  run->machine.scene_observer = &observer_;
  run->machine.system.poll_observer = &observer_;
  const int status = run_show(run->machine);
  polls_at_end_ = run->machine.system.poll_count;
  observer_.virtual_host = nullptr;
  observer_.keys = nullptr;
  if (!vh.error_text().empty()) {
    vespera_page_error_text(vh.error_text().data(), static_cast<int>(vh.error_text().size()));
  }
  for (const std::string& line : keys.not_pressed(vh.now(), polls_at_end_)) page_error_line(line);
  // The final text as the real-time run gives it, in the final screen's colours.
  const std::string final_text = vh.final_text().empty() ? "" : text_screen_utf8(run->machine.screen.state, true);
  vespera_page_final_text(final_text.data(), static_cast<int>(final_text.size()));
  tell(said_.finish(run->machine.screen.state));
  run->canvas.show(run->machine.screen.state, true);
  vespera_page_checkpoint(2, "", 0);
  virtual_run_ = nullptr;
  return status;
}

void PageProgram::VirtualRun::frame_due(std::uint64_t, ClockUnits now) {
  if (!page.observer_.started) return;
  // Every frame of the virtual pace: the same lines at the same show times on every run.
  page.look(machine.screen.state, now);
  if (vespera_page_clock_ms() - slice_start_ms < virtual_slice_ms) return;
  canvas.show(machine.screen.state);
  vespera_page_next_frame();
  slice_start_ms = vespera_page_clock_ms();
}

void PageProgram::tell(std::span<const ShownLine> lines) {
  for (const ShownLine& line : lines) vespera_page_said(line.utf8.data(), line.size);
}

// As the window takes its keys: Pause holds the show (Ctrl+Pause stays the show's
// Ctrl+Break) until the next key press, which the show never sees; a scene key leaves
// the scene, also in a Pause, which it ends. With Ctrl or Alt the scene keys are the
// browser's (Ctrl+PageDown moves between its tabs) and the show's, as before.
PageProgram::KeyWas PageProgram::key(int row, Modifiers mods, bool repeat) {
  if (real_time_ == nullptr) return KeyWas::show;
  WebHost& web = real_time_->web;
  const std::optional<PhysicalKey> pc = row >= 0 && static_cast<std::size_t>(row) < key_table().size()
                                            ? key_table()[static_cast<std::size_t>(row)].key
                                            : std::optional<PhysicalKey>();
  const std::optional<SceneStep> step = pc && !mods.ctrl && !mods.alt ? scene_step_of(*pc) : std::nullopt;
  if (web.in_viewer_pause()) {
    if (repeat || (pc && !ends_viewer_pause(*pc))) return KeyWas::pause;
    web.end_viewer_pause();
  } else if (pc && !repeat && is_viewer_pause(*pc, mods)) {
    web.begin_viewer_pause();
    return KeyWas::pause;
  } else if (!step) {
    web.key_went_down(row, mods);
    return KeyWas::show;
  }
  if (!step) return KeyWas::pause;
  if (!repeat) pending_step_ = *step;
  return KeyWas::scene;
}

const char* PageProgram::set_speed(std::string_view text) {
  const std::string value(text);
  const auto speed = read_speed(value);
  refusal_ = speed ? "" : "speed: " + speed_refusal(value);
  if (speed) speed_ = *speed;
  return refusal_.c_str();
}

const char* PageProgram::script_key(std::string_view text) {
  PlannedKey key;
  refusal_ = read_key_option("key", '=', std::string(text), key);
  if (refusal_.empty()) scripted_keys_.push_back(key);
  return refusal_.c_str();
}

const float* PageProgram::audio(int count) {
  static std::array<float, WebHost::max_audio_samples> silence{};
  if (real_time_ == nullptr || count < 0) return silence.data();
  return real_time_->web.fill_audio(static_cast<std::size_t>(count));
}

double PageProgram::music_ticks() const {
  if (real_time_ != nullptr) return static_cast<double>(real_time_->web.music_ticks());
  if (virtual_run_ != nullptr) return static_cast<double>(virtual_run_->vh.music_ticks());
  return 0;
}

double PageProgram::polls() const {
  if (real_time_ != nullptr && real_time_->driver.machine() != nullptr) {
    return static_cast<double>(real_time_->driver.machine()->system.poll_count);
  }
  if (virtual_run_ != nullptr) return static_cast<double>(virtual_run_->machine.system.poll_count);
  return static_cast<double>(polls_at_end_);
}

const ScreenState* PageProgram::current_screen() {
  if (real_time_ != nullptr) {
    return real_time_->driver.machine() != nullptr ? &real_time_->driver.machine()->screen.state : nullptr;
  }
  if (virtual_run_ != nullptr) return &virtual_run_->machine.screen.state;
  return nullptr;
}

PageCanvas* PageProgram::current_canvas() {
  if (real_time_ != nullptr) return &real_time_->web.canvas();
  if (virtual_run_ != nullptr) return &virtual_run_->canvas;
  return nullptr;
}

const std::uintptr_t* PageProgram::capture() {
  const ScreenState* s = current_screen();
  PageCanvas* canvas = current_canvas();
  if (s == nullptr || canvas == nullptr) return nullptr;
  canvas->show(*s, true);
  capture_ = {s->mode == Mode::graphics ? 0u : 1u,
              static_cast<std::uintptr_t>(canvas->width()),
              static_cast<std::uintptr_t>(canvas->height()),
              reinterpret_cast<std::uintptr_t>(canvas->rgba()),
              reinterpret_cast<std::uintptr_t>(s->pixels.data()),
              reinterpret_cast<std::uintptr_t>(s->palette.data())};
  return capture_.data();
}

PageProgram& page_program() {
  static PageProgram program;
  return program;
}

}  // namespace
}  // namespace vespera

using namespace vespera;

extern "C" {

// Plays the show once and returns its exit status: in real time with sound at
// audio_rate (0: silent), or on the virtual pace with the keys scripted before.
int web_run(int deterministic, int audio_rate) { return page_program().run(deterministic != 0, audio_rate); }

// The page's speed= (size bytes of UTF-8, which may hold a NUL), as the programs take
// --speed; returns why it is none as one line, or an empty string.
const char* web_set_speed(const char* text, int size) {
  return page_program().set_speed(std::string_view(text, static_cast<std::size_t>(size)));
}

// The scenes: how many, the name of each (as vespera-render's --stop-after names them),
// and each as people count it, as the window's title has it ("9/11 lucky star"; start
// is counted with the first scene, number 1, and listed nowhere).
int web_scene_count() { return static_cast<int>(scene_list.size()); }
const char* web_scene_name(int scene) { return scene_list[static_cast<std::size_t>(scene)].name; }
int web_scene_number(int scene) { return static_cast<int>(scene_number(static_cast<std::size_t>(scene))); }
const char* web_scene_label(int scene) {
  static std::string label;
  label = scene_label(static_cast<std::size_t>(scene));
  return label.c_str();
}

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
  vh->set_speed(page_program().speed());
  vh->set_terminals(true, false);
  Host host = vh->host();
  auto machine = std::make_unique<Machine>(host);
  Starts observer;
  observer.vh = vh.get();
  machine->scene_observer = &observer;
  // A whole show, so under the program's guard as every run is: a failure is its one
  // report line on the page, and the starts found so far stand.
  (void)guard_main(
      player_program,
      [&] {
        run_show(*machine);
        return 0;
      },
      page_error_line);
  return starts.data();
}

// The next run begins at this scene's start (?start=SCENE).
void web_set_start(int scene) { page_program().set_start(static_cast<std::size_t>(scene)); }
// The scene playing now, and how many runs have begun (one more after each jump).
int web_current_scene() { return static_cast<int>(page_program().current_scene()); }
int web_runs_begun() { return page_program().runs_begun(); }
// The page's scene list: to a scene's start, taken at the show's next step.
void web_go_to_scene(int scene) {
  if (scene >= 0 && scene < static_cast<int>(scene_list.size())) {
    page_program().go_to_scene(static_cast<std::size_t>(scene));
  }
}

// Adds a key press to the deterministic mode's script, as vespera-render's --key takes
// it (WHEN=KEY, size bytes); returns why it is none as one line, or an empty string.
const char* web_script_key(const char* text, int size) {
  return page_program().script_key(std::string_view(text, static_cast<std::size_t>(size)));
}

// The key table's rows, for the page to map KeyboardEvent.code to a row.
int web_key_count() { return static_cast<int>(key_table().size()); }
const char* web_key_code(int row) {
  static std::string code;
  code = std::string(key_table()[static_cast<std::size_t>(row)].code);
  return code.c_str();
}

// A key went down on the page (row -1: a key the PC keyboard does not have); the
// bits are Shift 1, Ctrl 2, Alt 4, Caps Lock 8, Num Lock 16, and 32 for a key held down,
// repeating. Returns what it was: the show's key (0), a scene key (1, taken at the
// show's next step) or the viewer's Pause or the key that ended it (2).
int web_key(int row, int bits) {
  return static_cast<int>(page_program().key(
      row, Modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0},
      (bits & 32) != 0));
}

// The next count samples of sound, as floats; silence when no show plays.
const float* web_audio(int count) { return page_program().audio(count); }

// The page's sound did not start: the show goes on silently, its music ticks from the clock.
void web_sound_lost() { page_program().sound_lost(); }

// Music ticks run so far in this run.
double web_music_ticks() { return page_program().music_ticks(); }

// Key polls of the show so far in this run, or in the run that ended last: how far the
// script has come.
double web_polls() { return page_program().polls(); }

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
const std::uintptr_t* web_capture() { return page_program().capture(); }
}
