// vespera: the intro, in a window, in real time.
#include <cstdio>
#include <string>
#include <vector>

#include "app/player_options.hpp"
#include "app/show_rounds.hpp"
#include "base/guard_main.hpp"
#include "platform/sdl/process_start.hpp"
#include "platform/sdl/sdl_host.hpp"

int main(int argc, char** argv) {
  using namespace vespera;
  open_standard_descriptors();
  catch_ending_signals();
  // An internal failure (no thread, no memory) is one line and status 1, never an abort.
  return guard_main("vespera", [&] {
    // Checked before anything is opened: a bad command line opens no window.
    const PlayerCommandLine command = parse_player_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.outcome) {
      case CommandLineOutcome::print: std::fputs(command.text.c_str(), stdout); return 0;
      case CommandLineOutcome::usage_error: std::fprintf(stderr, "%s\n", command.text.c_str()); return 2;
      case CommandLineOutcome::play: break;
    }
    // The host first, so it outlives the machines, which detach from it as they go.
    SdlHost sdl(command.options.settings);
    Host host = sdl.host();
    const int status = play_show(host, ShowRounds{command.options.loop});
    return sdl.reported_fault() ? 1 : status;
  });
}
