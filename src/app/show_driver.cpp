#include "app/show_rounds.hpp"

#include <memory>
#include <string>

#include "screen/screen.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

// The host's console, but the final screen is kept until the last round has ended.
class FinalScreenKeeper final : public Console {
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

}  // namespace

int play_show(Host& host, const ShowRounds& rounds) {
  // Made before the first round: nothing is allocated while a round runs.
  auto keeper = std::make_unique<FinalScreenKeeper>(host.console);
  Host round_host{host.display, host.tone, host.time, host.keyboard, *keeper};
  // Every round runs through the travel host: from the beginning it is the real host.
  auto travel = std::make_unique<TravelHost>(round_host);
  travel->on_arrival = rounds.on_arrival;
  Host show_host = travel->host();
  std::size_t start = rounds.start_scene;
  int status = 0;
  for (int round = 1;;) {
    travel->begin_run(start, rounds.speed);
    auto machine = std::make_unique<Machine>(show_host);
    if (rounds.on_round) rounds.on_round(*machine, round);
    travel->next_observer = machine->scene_observer != nullptr ? machine->scene_observer : rounds.scenes;
    machine->scene_observer = travel.get();
    std::optional<std::size_t> jump;
    try {
      status = run_show(*machine);
    } catch (const SceneJump& to) {
      jump = to.scene;
    }
    if (jump) {
      // The tune fades out as the speaker always does; the show begins again there.
      machine->player.stop_player();
      start = *jump;
      continue;
    }
    // The farewell starts the next round; Escape, the window's close, the end of the
    // input and errors end it all.
    if (!rounds.loop || status != 0 || machine->system.window_closed || machine->quit || keeper->input_ended()) break;
    ++round;
    start = 0;
  }
  keeper->show_kept_screen();
  return status;
}

}  // namespace vespera
