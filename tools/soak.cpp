// vespera_soak [RUNS] [--seed N] [--jobs N]: whole shows on the virtual host with Escape
// pressed at random times, storms of other keys at random times, and the viewer's Pause
// now and then. Every run must end
// with status 0 and either the quit text or the farewell, nothing else, and take less
// wall time than the show time it played. Prints the figures; on the first run that
// breaks a rule, prints its seed and exits 1. Run i uses seed N + i.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/viewer_pause.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

constexpr double latest_press_seconds = 110;  // a little past the show's end (about 105 s)

struct Texts {
  std::string farewell, quit;
};

struct Run {
  std::uint64_t seed = 0;
  int status = -1;
  std::string text, errors;
  bool escape_pressed = false;
  bool quit = false;
  std::uint64_t keys = 0, key_downs = 0, polls = 0, viewer_pauses = 0;
  double show_seconds = 0, wall_seconds = 0;
};

// The keys of a storm: anything on the keyboard but Escape (the viewer's Pause among
// them), with any shift state, and none that the BIOS turns into the Escape code (Ctrl+[).
ScriptedKey storm_key(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> scan(0x02, 0x58);
  std::bernoulli_distribution often(0.25), rarely(0.05);
  for (;;) {
    ScriptedKey k;
    k.key = {static_cast<std::uint8_t>(scan(rng)), rarely(rng)};
    k.mods = {often(rng), rarely(rng), rarely(rng), rarely(rng), rarely(rng)};
    const auto code = translate_key(k.key, k.mods);
    if (!code || code->character != escape_code) return k;
  }
}

Run soak_run(std::uint64_t seed) {
  Run r;
  r.seed = seed;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> when(0, latest_press_seconds);
  VirtualHost vh;
  auto press_at = [&](double seconds, ScriptedKey k) {
    k.at = static_cast<ClockUnits>(seconds * static_cast<double>(units_per_second));
    vh.press(k);
    ++r.keys;
  };
  // Escape: none in about a third of the runs, so that many reach the farewell.
  const int escapes = std::uniform_int_distribution<int>(0, 2)(rng);
  for (int i = 0; i < escapes; ++i) {
    press_at(when(rng), ScriptedKey{0, {scan::escape, false}, {}, std::nullopt});
    r.escape_pressed = true;
  }
  // Storms: bursts of up to 400 keys, some at one instant, most a few milliseconds apart.
  const int storms = std::uniform_int_distribution<int>(0, 6)(rng);
  for (int i = 0; i < storms; ++i) {
    double t = when(rng);
    const int n = std::uniform_int_distribution<int>(1, 400)(rng);
    std::uniform_real_distribution<double> gap(0, std::bernoulli_distribution(0.3)(rng) ? 0 : 0.02);
    for (int k = 0; k < n; ++k, t += gap(rng)) press_at(t, storm_key(rng));
  }
  // The viewer's Pause, held up to three seconds, ended by a key the show never sees.
  const int pauses = std::uniform_int_distribution<int>(0, 2)(rng);
  for (int i = 0; i < pauses; ++i) {
    const double t = when(rng);
    press_at(t, ScriptedKey{0, pause_key, {}, std::nullopt});
    press_at(t + std::uniform_real_distribution<double>(0, 3)(rng), storm_key(rng));
    ++r.viewer_pauses;
  }
  // A storm may end on a Pause of its own: a last key after everything ends it.
  press_at(latest_press_seconds + 4, ScriptedKey{0, {scan::space, false}, {}, std::nullopt});
  Host host = vh.host();
  Machine m(host);
  const auto start = std::chrono::steady_clock::now();
  try {
    r.status = run_show(m);
  } catch (const std::exception& e) {
    r.errors = std::string("an exception left the program: ") + e.what();
  }
  r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.show_seconds = vh.seconds();
  r.text = vh.final_text();
  r.errors += vh.error_text();
  r.key_downs = vh.key_downs();
  r.polls = vh.polls();
  return r;
}

const Texts& texts() {
  static const Texts t = [] {
    Texts out;
    for (const bool quit : {false, true}) {
      VirtualHost vh;
      if (quit) vh.press_at(0, {scan::escape, false});
      Host host = vh.host();
      Machine m(host);
      run_show(m);
      (quit ? out.quit : out.farewell) = vh.final_text();
    }
    return out;
  }();
  return t;
}

// What is wrong with a run, or nothing.
std::optional<std::string> fault(Run& r) {
  const Texts& t = texts();
  if (r.status != 0) return "status " + std::to_string(r.status) + (r.errors.empty() ? "" : ": " + r.errors);
  if (!r.errors.empty()) return "an error report: " + r.errors;
  r.quit = r.text == t.quit;
  if (!r.quit && r.text != t.farewell) return "neither the quit text nor the farewell:\n" + r.text;
  if (r.quit && !r.escape_pressed) return "the quit text without Escape";
  if (r.wall_seconds >= r.show_seconds) {
    return "slower than the show: " + std::to_string(r.wall_seconds) + " s for " + std::to_string(r.show_seconds) +
           " s of show";
  }
  return std::nullopt;
}

struct Totals {
  std::uint64_t runs = 0, quits = 0, farewells = 0, escape_runs = 0, keys = 0, key_downs = 0, polls = 0,
                viewer_pauses = 0;
  double show_seconds = 0, wall_seconds = 0, slowest_wall = 0, worst_share = 0;
};

}  // namespace
}  // namespace vespera

int main(int argc, char** argv) {
  using namespace vespera;
  std::uint64_t runs = 1000, seed = 1;
  unsigned jobs = std::min(6u, std::max(1u, std::thread::hardware_concurrency() / 2));
  auto number = [](const char* text, std::uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(text, &end, 10);
    return *text != 0 && *end == 0;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::uint64_t v = 0;
    bool ok = false;
    if (a == "--seed" && i + 1 < argc) {
      ok = number(argv[++i], seed);
    } else if (a == "--jobs" && i + 1 < argc) {
      ok = number(argv[++i], v) && v >= 1 && v <= 64;
      jobs = static_cast<unsigned>(v);
    } else {
      ok = number(argv[i], runs) && runs > 0;
    }
    if (!ok) {
      std::fprintf(stderr, "usage: vespera_soak [RUNS] [--seed N] [--jobs N]\n");
      return 2;
    }
  }
  texts();  // made once, before the threads
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  Totals total;
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (std::uint64_t i; !failed && (i = next++) < runs;) {
        Run r = soak_run(seed + i);
        const auto why = fault(r);
        std::lock_guard<std::mutex> held(lock);
        if (why) {
          if (!failed.exchange(true)) {
            std::fprintf(stderr, "vespera_soak: run with seed %llu: %s\n", static_cast<unsigned long long>(r.seed),
                         why->c_str());
          }
          return;
        }
        ++total.runs;
        (r.quit ? total.quits : total.farewells) += 1;
        total.escape_runs += r.escape_pressed ? 1 : 0;
        total.keys += r.keys;
        total.key_downs += r.key_downs;
        total.polls += r.polls;
        total.viewer_pauses += r.viewer_pauses;
        total.show_seconds += r.show_seconds;
        total.wall_seconds += r.wall_seconds;
        total.slowest_wall = std::max(total.slowest_wall, r.wall_seconds);
        total.worst_share = std::max(total.worst_share, r.wall_seconds / r.show_seconds);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  std::printf(
      "runs %llu (seeds %llu-%llu, %u threads): %llu quit with Escape, %llu to the farewell; %llu with Escape "
      "pressed\n",
      static_cast<unsigned long long>(total.runs), static_cast<unsigned long long>(seed),
      static_cast<unsigned long long>(seed + runs - 1), jobs, static_cast<unsigned long long>(total.quits),
      static_cast<unsigned long long>(total.farewells), static_cast<unsigned long long>(total.escape_runs));
  std::printf("keys pressed %llu (key-downs seen %llu), viewer pauses %llu, polls %llu\n",
              static_cast<unsigned long long>(total.keys), static_cast<unsigned long long>(total.key_downs),
              static_cast<unsigned long long>(total.viewer_pauses), static_cast<unsigned long long>(total.polls));
  std::printf("show time %.1f s, wall time %.2f s; slowest run %.3f s; worst wall/show %.4f\n", total.show_seconds,
              total.wall_seconds, total.slowest_wall, total.worst_share);
  return failed ? 1 : 0;
}
