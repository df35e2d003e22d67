// vespera-render: the show in deterministic virtual time, written to stills, frames,
// video, sound, a trace and the final text.
#include <cstdio>
#include <string>
#include <vector>

#include "base/guard_main.hpp"
#include "render/plan.hpp"
#include "render/renderer.hpp"
#include "render/stop_signals.hpp"

int main(int argc, char** argv) {
  using namespace vespera;
  keep_on_failed_writes();
  return guard_main("vespera-render", [&] {
    const Request request = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.kind) {
      case Request::Kind::print: std::fputs(request.text.c_str(), stdout); break;
      case Request::Kind::refuse: std::fprintf(stderr, "vespera-render: %s\n", request.text.c_str()); break;
      case Request::Kind::render: return render(request.plan);
    }
    return request.exit_status();
  });
}
