// vespera-render: the show in deterministic virtual time, written to stills, frames,
// video, sound, a trace and the final text.
#include <cstdio>
#include <string>
#include <vector>

#include "base/guard_main.hpp"
#include "platform/ending_signals.hpp"
#include "platform/os_files.hpp"
#include "render/plan.hpp"
#include "render/renderer.hpp"

int main(int argc, char** argv) {
  using namespace vespera;
  settle_standard_streams();
  // Every blocking write and wait returns at a signal, and the renderer looks: it stops,
  // removes its temporaries and stops ffmpeg, then ends by the signal (render()).
  catch_ending_signals({.interrupt_blocking_calls = true});
  return guard_main(render_program, [&] {
    const Request request = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
    switch (request.kind) {
      case Request::Kind::print: std::fputs(request.text.c_str(), stdout); break;
      case Request::Kind::refuse: report(render_program, request.text); break;
      case Request::Kind::render: return render(request.plan);
    }
    return request.exit_status();
  });
}
