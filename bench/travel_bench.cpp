// What a jump to each scene costs: the show from its beginning on the virtual pace,
// silently, up to the scene's start (the travel host over a virtual real host, so the
// figure is the travel alone, without a window).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/travel_host.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

struct Arrived {};

void BM_TravelToScene(benchmark::State& state) {
  const auto target = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    VirtualHost real;
    TravelHost travel(real.host());
    travel.begin_run(target);
    travel.on_arrival = [](const Arrival&) { throw Arrived{}; };
    Host host = travel.host();
    auto machine = std::make_unique<Machine>(host);
    machine->scene_observer = &travel;
    try {
      machine->system.init_system();
      run_intro(*machine);
    } catch (const Arrived&) {
    }
    benchmark::DoNotOptimize(machine->screen.state.pixels.data());
  }
  state.SetLabel(scene_list[target].name);
}
BENCHMARK(BM_TravelToScene)->DenseRange(1, static_cast<int>(scene_list.size()) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vespera
