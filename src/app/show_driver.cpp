#include "app/show_driver.hpp"

#include <string_view>
#include <utility>

#include "screen/screen.hpp"
#include "sequence/intro.hpp"

namespace vespera {

// The host's console, but the final screen is kept until the last round has ended.
class ShowDriver::FinalScreenKeeper final : public Console {
 public:
  explicit FinalScreenKeeper(Console& console) : console_(console) {}

  bool input_is_terminal() override { return console_.input_is_terminal(); }
  bool output_is_terminal() override { return console_.output_is_terminal(); }
  std::optional<std::uint8_t> read_input_byte() override {
    const auto byte = console_.read_input_byte();
    input_ended_ = input_ended_ || !byte;
    return byte;
  }
  void show_final_screen(const ScreenState& screen) override {
    final_screen_ = screen;
    kept_ = true;
  }
  void write_error(const std::string& utf8) override { console_.write_error(utf8); }

  // The show read to the end of its standard input: another round would end at its first poll.
  bool input_ended() const { return input_ended_; }

  void show_kept_screen() {
    if (kept_) console_.show_final_screen(final_screen_);
  }

 private:
  Console& console_;
  ScreenState final_screen_{};
  bool kept_ = false;
  bool input_ended_ = false;
};

// Made before the first round: nothing is allocated while a round runs. Every round
// runs through the travel host: from the beginning it is the real host.
ShowDriver::ShowDriver(Host& host, ShowRounds rounds, std::function<std::int64_t()> clock_ns)
    : rounds_(std::move(rounds)),
      keeper_(std::make_unique<FinalScreenKeeper>(host.console)),
      round_host_{host.display, host.tone, host.time, host.keyboard, *keeper_},
      travel_(round_host_),
      show_host_(travel_.host()),
      tracker_(std::move(clock_ns)) {
  travel_.on_arrival = rounds_.on_arrival;
  travel_.next_observer = this;
}

ShowDriver::~ShowDriver() = default;

int ShowDriver::play() {
  std::size_t start = rounds_.start_scene;
  int status = 0;
  for (int round = 1;;) {
    machine_.reset();  // the round before detaches from the host first
    travel_.begin_run(start, rounds_.speed);
    machine_ = std::make_unique<Machine>(show_host_);
    if (rounds_.on_round) rounds_.on_round(*machine_, round);
    next_observer_ = machine_->scene_observer != nullptr ? machine_->scene_observer : rounds_.scenes;
    machine_->scene_observer = &travel_;
    // A jump is an exception because the show is a straight script many calls deep (a
    // fade in a scene, a print in the fade, the pace in the print): leaving it from any
    // poll or wait otherwise needs every service to learn to return early. It is caught
    // here only, and the round's machine is thrown away whole, so nothing half done is
    // kept. An ending never becomes one: take and go_to throw nothing once it has begun.
    std::optional<std::size_t> jump;
    try {
      status = run_show(*machine_);
    } catch (const SceneJump& to) {
      jump = to.scene;
    }
    if (jump) {
      // The tune fades out as the speaker always does; the show begins again there.
      machine_->player.stop_player();
      start = *jump;
      continue;
    }
    // The farewell starts the next round; Escape, the window's close, the end of the
    // input and errors end it all.
    if (!rounds_.loop || status != 0 || machine_->system.window_closed || machine_->quit || keeper_->input_ended()) {
      break;
    }
    ++round;
    start = 0;
  }
  keeper_->show_kept_screen();
  return status;
}

bool ShowDriver::ending() const { return machine_ == nullptr || machine_->quit || machine_->system.ending; }

void ShowDriver::take(SceneStep step) {
  if (const auto scene = tracker_.target(step)) go_to(*scene);
}

void ShowDriver::go_to(std::size_t scene) {
  // Thrown from the host's event handling, through the show, to play (see there).
  if (!ending() && scene < scene_list.size()) throw SceneJump{scene};
}

void ShowDriver::scene_started(const char* name) {
  tracker_.scene_started(name);
  if (on_scene) on_scene(tracker_.current());
  if (next_observer_ != nullptr) next_observer_->scene_started(name);
}

void ShowDriver::scene_ended(const char* name) {
  if (next_observer_ != nullptr) next_observer_->scene_ended(name);
}

int play_show(Host& host, const ShowRounds& rounds) { return ShowDriver(host, rounds).play(); }

std::optional<std::size_t> SceneTracker::target(SceneStep step) const {
  const double seconds_in = static_cast<double>(clock_ns_() - started_ns_) / 1e9;
  return scene_step_target(step, current_, seconds_in, scene_list.size());
}

void SceneTracker::scene_started(const char* name) {
  current_ = find_scene(name).value_or(0);
  started_ns_ = clock_ns_();
}

std::string scene_label(std::size_t scene) {
  const std::size_t number = scene_number(scene);
  std::string name = scene_list[number].name;
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return std::to_string(number) + "/" + std::to_string(counted_scenes) + " " + name;
}

std::string scene_title(std::size_t scene) { return "vespera \u2014 " + scene_label(scene); }

}  // namespace vespera
