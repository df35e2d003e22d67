// vespera: the intro, in a window, in real time.
#include "platform/sdl/sdl_host.hpp"
#include "sequence/intro.hpp"

int main() {
  // The host first, so it outlives the machine, which detaches from it as it goes.
  vespera::SdlHost sdl;
  vespera::Host host = sdl.host();
  vespera::Machine machine(host);
  return vespera::run_program(machine.system, [&] {
    machine.system.init_system();
    vespera::run_intro(machine);
  });
}
