// vespera: the intro, in a window, in real time.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/player_options.hpp"
#include "app/show_driver.hpp"
#include "base/guard_main.hpp"
#include "platform/ending_signals.hpp"
#include "platform/sdl/monotonic_clock.hpp"
#include "platform/sdl/process_start.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "sequence/intro.hpp"

int main(int argc, char** argv) {
  using namespace vespera;
  open_standard_descriptors();
  // A close's shutdown that hangs is cut short by a second signal, the terminal restored.
  catch_ending_signals({.second_ends_at_once = true, .before_forced_end = restore_terminal});
  // An internal failure (no thread, no memory) is one line and status 1, never an abort.
  return guard_main(player_program, [&] {
    // Checked before anything is opened: a bad command line opens no window.
    const PlayerCommandLine command = parse_player_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.outcome) {
      case CommandLineOutcome::print: std::fputs(command.text.c_str(), stdout); return command.exit_status();
      case CommandLineOutcome::usage_error: report(player_program, command.text); return command.exit_status();
      case CommandLineOutcome::play: break;
    }
    // The host first, so it outlives the machines, which detach from it as they go.
    SdlHost sdl(command.options.settings);
    Host host = sdl.host();
    ShowRounds rounds{command.options.loop};
    rounds.start_scene = command.options.start_scene;
    rounds.speed = command.options.settings.speed;
    rounds.on_arrival = [&](const Arrival& at) {
      sdl.restart_pace_at(at.show_time, at.show_time + at.until_system_tick);
    };
    ShowDriver driver(host, rounds, monotonic_ns);
    // The window's title names the scene; PageDown, PageUp and Home leave it for another.
    std::array<std::string, scene_list.size()> titles;
    for (std::size_t i = 0; i < titles.size(); ++i) titles[i] = scene_title(i);
    driver.on_scene = [&](std::size_t scene) { sdl.set_title(titles[scene].c_str()); };
    sdl.set_final_screen_title(final_screen_title);
    sdl.on_scene_step = [&](SceneStep step) { driver.take(step); };
    const int status = driver.play();
    return sdl.exit_status(status);
  });
}
