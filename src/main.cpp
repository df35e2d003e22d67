// vespera: the intro, in a window, in real time.
#include <cstdio>
#include <exception>

#include "platform/sdl/process_start.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "sequence/intro.hpp"

int main() {
  vespera::open_standard_descriptors();
  vespera::catch_ending_signals();
  // An internal failure (no thread, no memory) is one line and status 1, never an abort.
  try {
    // The host first, so it outlives the machine, which detaches from it as it goes.
    vespera::SdlHost sdl;
    vespera::Host host = sdl.host();
    vespera::Machine machine(host);
    const int status = vespera::run_program(machine.system, [&] {
      machine.system.init_system();
      vespera::run_intro(machine);
    });
    return sdl.reported_fault() ? 1 : status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vespera: internal error: %s\n", e.what());
  } catch (...) {
    std::fputs("vespera: internal error\n", stderr);
  }
  return 1;
}
