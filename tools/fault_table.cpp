// The fault table: the real program, vespera, under the faults a desktop and a hostile
// user throw at it, each produced for real (Xvfb, xdotool, Xlib, signals, pipes,
// /dev/full, ALSA without a card) and measured. Prints one row per fault: how it was
// produced, what the program did, the figure, and whether that is what it must do.
// Run by scripts/faults; the short versions of these are tests.
//
//   vespera_fault_table [--signals N] [--resizes N] [--seed N] [--only PART]
// PART: sound, display, descriptors, output, input, server, first, signals or shows.
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "x_window.hpp"
#include "xvfb.hpp"

namespace vespera {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::EscapeInput;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Row {
  std::string fault, produced, did, figure;
  bool ok = false;
};

std::vector<Row> rows;

void add(Row row) {
  std::printf("%-4s %s\n     produced: %s\n     did:      %s\n     figure:   %s\n\n", row.ok ? "ok" : "FAIL",
              row.fault.c_str(), row.produced.c_str(), row.did.c_str(), row.figure.c_str());
  std::fflush(stdout);
  rows.push_back(std::move(row));
}

std::string fixed(double v, int decimals = 0) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

int lines_in(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string outcome(const test::ProcessResult& r) {
  if (r.timed_out) return "hung (killed at the limit)";
  if (r.signal != 0) return std::string("killed by ") + strsignal(r.signal);
  return "status " + std::to_string(r.status);
}

const test::EnvChanges headless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

test::EnvChanges in_x(const test::XServer& x) {
  return {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}};
}

const std::string quit_text = "\nQu¡TTeR!!!\n\n";

// --- no sound device, no display, closed descriptors -------------------------------

void no_sound_device() {
  if (access("/dev/snd", F_OK) == 0) {
    add({"no audio device", "(skipped)", "this machine has a sound card", "-", true});
    return;
  }
  EscapeInput escape;
  // --keys stdin: the keys from the file, as asked, so no line says where they come from.
  const auto r = test::run_process({test::binary("vespera"), "--keys", "stdin"},
                                   {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "alsa"}}, 20, escape.path());
  const bool ok =
      r.status == 0 && r.out == quit_text && lines_in(r.err) == 1 && r.err.rfind("vespera: no sound device (", 0) == 0;
  add({"no audio device", "SDL_AUDIODRIVER=alsa on a machine without a sound card; Escape from standard input",
       outcome(r) + ", the quit text, standard error: \"" + first_line(r.err) + "\"",
       std::to_string(lines_in(r.err)) + " line(s) on standard error", ok});
}

void no_display() {
  const auto r = test::run_process({test::binary("vespera")},
                                   {{"DISPLAY", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"SDL_VIDEODRIVER", std::nullopt},
                                    {"SDL_AUDIODRIVER", "dummy"}},
                                   20);
  const bool ok = r.status == 1 && r.err.find("set_graphics_mode: no display could be opened") != std::string::npos;
  std::string report = r.err;
  std::replace(report.begin(), report.end(), '\n', '|');
  add({"no display", "DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset", outcome(r) + ", the report: " + report,
       fixed(r.seconds * 1000) + " ms to the end", ok});
}

void closed_descriptors() {
  std::string did;
  bool ok = true;
  double worst = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    test::Process p({test::binary("vespera")}, headless, fd == 0 ? test::Stream::closed() : test::Stream("/dev/null"),
                    fd == 1 ? test::Stream::closed() : test::Stream::captured(),
                    fd == 2 ? test::Stream::closed() : test::Stream::captured());
    const auto r = p.wait(20);
    ok = ok && r.status == 0 && !r.timed_out;
    worst = std::max(worst, r.seconds);
    did += (fd > 0 ? "; " : "") + std::string("descriptor ") + std::to_string(fd) + " closed: " + outcome(r);
  }
  add({"standard descriptors closed", "each of 0, 1 and 2 closed at the start (<&-, >&-, 2>&-)", did,
       "slowest end " + fixed(worst * 1000) + " ms", ok});
}

// --- whole shows in X: undisturbed, resized 200 times, 10,000 keys -----------------

struct ShowRun {
  test::ProcessResult result;
  std::string notes;
  bool ok = true;
};

// One whole show in a server of its own; disturb runs beside it with the window.
template <class Disturb>
ShowRun whole_show(Disturb&& disturb) {
  ShowRun run;
  test::XServer x;
  if (!x.ready()) {
    run.ok = false;
    run.notes = "no X server";
    return run;
  }
  test::PseudoTerminal terminal;
  test::Process p({test::binary("vespera"), "--no-hold"}, in_x(x), terminal.path());
  const std::string id = test::find_window(x, "vespera");
  if (id.empty()) {
    run.ok = false;
    run.notes = "no window";
  } else {
    disturb(x, id, p, run);
  }
  run.result = p.wait(300);
  return run;
}

test::PngImage still_after(const std::string& scene) {
  const std::string path = "/tmp/vespera-fault-table-still-" + std::to_string(getpid()) + ".png";
  const auto r = test::run_process(
      {test::binary("vespera-render"), "--quiet", "--shot", scene + "=" + path, "--stop-after", scene}, {}, 60);
  test::PngImage image = r.status == 0 ? test::read_png(path) : test::PngImage{};
  unlink(path.c_str());
  return image;
}

void whole_shows(int resizes, std::mt19937& random) {
  const test::PngImage fan = still_after("opening_frame");
  const auto seed = static_cast<unsigned>(random());
  // The three at once, each on its own server, so that they share the machine's load.
  auto undisturbed = std::async(std::launch::async, [] {
    return whole_show([](const test::XServer&, const std::string&, test::Process&, ShowRun&) {});
  });
  auto resized = std::async(std::launch::async, [&] {
    return whole_show([&](const test::XServer& x, const std::string& id, test::Process& p, ShowRun& run) {
      test::XWindow window(x, id);
      std::mt19937 r(seed);
      std::uniform_int_distribution<int> width(64, 1280), height(48, 1024);
      auto cycle = [&] {
        window.resize(width(r), height(r));
        std::this_thread::sleep_for(5ms);
        window.minimise();
        std::this_thread::sleep_for(5ms);
        window.restore();
      };
      // A first storm while the fan stays up behind the title captions, then its picture.
      const int first = std::min(resizes, 20);
      std::this_thread::sleep_for(300ms);
      for (int i = 0; i < first; ++i) cycle();
      window.resize(960, 720);
      test::PictureMatch match;
      test::wait_until(
          [&] {
            match = test::compare_with_still(window, fan, 12 * 8, 14 * 8);
            return match.colored > 0 && match.differing == 0;
          },
          2);
      run.ok = match.colored > 4000 && match.differing == 0;
      run.notes = "after " + std::to_string(first) + " cycles in the title fades: " + std::to_string(match.differing) +
                  " of " + std::to_string(match.compared) + " screen pixels differ from the renderer's still";
      // The rest spread over the show, to its last scene (about 100 s).
      const int rest = resizes - first;
      const auto step = rest > 0 ? std::chrono::duration<double>(95.0 / rest) : std::chrono::duration<double>(0);
      int done = first;
      for (int i = 0; i < rest && p.running(); ++i, ++done) {
        std::this_thread::sleep_for(step);
        cycle();
      }
      window.resize(960, 720);
      run.notes += "; " + std::to_string(done) + " cycles in all";
    });
  });
  auto keys = std::async(std::launch::async, [] {
    return whole_show([](const test::XServer& x, const std::string&, test::Process& p, ShowRun& run) {
      x.xdotool("search --name '^vespera( |$)' windowfocus --sync");
      std::this_thread::sleep_for(300ms);  // into the title fades
      std::string presses;
      for (int i = 0; i < 10'000; ++i) presses += " a";
      const auto started = Clock::now();
      run.ok = x.xdotool("key --delay 0" + presses);
      const auto ended = Clock::now();
      run.notes = "10000 presses of a, sent in " + fixed(ms_between(started, ended)) + " ms";
      static_cast<void>(p);
    });
  });
  const ShowRun calm = undisturbed.get(), storm = resized.get(), flood = keys.get();
  const bool calm_ok = calm.result.status == 0 && calm.result.out.find("Bye!!!") != std::string::npos;
  add({"undisturbed whole show (the reference)", "vespera in Xvfb, started from a terminal, nothing done to it",
       outcome(calm.result) + ", the farewell", fixed(calm.result.seconds, 2) + " s", calm_ok});
  auto compare = [&](const std::string& fault, const std::string& produced, const ShowRun& run) {
    const double late = run.result.seconds - calm.result.seconds;
    const bool same_text = run.result.out == calm.result.out;
    add({fault, produced,
         outcome(run.result) + (same_text ? ", the same final text" : ", ANOTHER final text") + "; " + run.notes,
         "ended " + fixed(run.result.seconds, 2) + " s, " + fixed(late, 2) + " s from the undisturbed run",
         calm_ok && run.ok && run.result.status == 0 && same_text && late > -1.0 && late < 1.0});
  };
  compare("window resized, minimised and restored " + std::to_string(resizes) + " times",
          "Xlib from the test: XResizeWindow to a random size (64-1280 x 48-1024), XIconifyWindow + XUnmapWindow "
          "(what a window manager does; Xvfb has none), XMapRaised",
          storm);
  compare("10,000 key presses during a fade", "xdotool key --delay 0 with 10,000 a's from 0.3 s (the title fades)",
          flood);
}

// --- signals at random moments ------------------------------------------------------

struct SignalRun {
  double moment_ms = 0, exit_ms = 0;
  test::ProcessResult result;
  bool terminal_same = false;
  bool had_handler = false;
};

SignalRun signal_once(const test::XServer& x, int number, double moment_ms) {
  SignalRun run;
  run.moment_ms = moment_ms;
  test::PseudoTerminal terminal;
  const std::string before = terminal.settings();
  test::Process p({test::binary("vespera")}, in_x(x), terminal.path(), terminal.path(), terminal.path());
  const auto start = Clock::now();
  std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(moment_ms));
  run.had_handler = test::catches_signal(p.pid(), number);
  const auto sent = Clock::now();
  kill(p.pid(), number);
  run.result = p.wait(10);
  run.exit_ms = ms_between(sent, run.result.ended);
  run.terminal_same = terminal.settings() == before;
  static_cast<void>(terminal.read_available());
  return run;
}

void signals(int per_kind, std::mt19937& random) {
  // Four servers at a time, each with one program after another.
  constexpr int workers = 4;
  std::vector<std::unique_ptr<test::XServer>> servers;
  for (int i = 0; i < workers; ++i) servers.push_back(std::make_unique<test::XServer>());
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    std::uniform_real_distribution<double> moment(0.0, 5000.0);
    std::vector<double> moments(static_cast<std::size_t>(per_kind));
    for (double& m : moments) m = moment(random);
    std::vector<SignalRun> runs(moments.size());
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        for (std::size_t i = static_cast<std::size_t>(w); i < moments.size(); i += workers) {
          runs[i] = signal_once(*servers[static_cast<std::size_t>(w)], number, moments[i]);
        }
      });
    }
    for (auto& t : threads) t.join();
    int clean = 0, terminal_same = 0, before_main = 0;
    double worst = 0, worst_at = 0, total = 0;
    std::string odd;
    for (const SignalRun& r : runs) {
      const bool ok = r.result.status == 0 && r.result.signal == 0 && r.result.err.empty();
      clean += ok ? 1 : 0;
      terminal_same += r.terminal_same ? 1 : 0;
      before_main += r.had_handler ? 0 : 1;
      if (r.exit_ms > worst) {
        worst = r.exit_ms;
        worst_at = r.moment_ms;
      }
      total += r.exit_ms;
      if (!ok)
        odd += " [at " + fixed(r.moment_ms, 1) + " ms: " + outcome(r.result) + " " + first_line(r.result.err) + "]";
    }
    const int n = static_cast<int>(runs.size());
    add({"SIG" + std::string(sigabbrev_np(number)) + " at random moments (" + std::to_string(n) + ")",
         "kill(2) at a moment uniform in 0-5 s after the start, vespera in Xvfb started from a pseudo terminal "
         "(standard input, output and error)",
         std::to_string(clean) + " of " + std::to_string(n) + " status 0 with nothing on standard error; stty -g " +
             "unchanged in " + std::to_string(terminal_same) + " of " + std::to_string(n) +
             (before_main > 0 ? "; " + std::to_string(before_main) + " sent before main had its handlers" : "") + odd,
         "signal to exit: mean " + fixed(total / std::max(n, 1)) + " ms, slowest " + fixed(worst) + " ms (sent at " +
             fixed(worst_at) + " ms)",
         clean == n && terminal_same == n && worst < 200});
  }
}

// In the first milliseconds: the loader's window, before main can have a handler.
void first_milliseconds(std::mt19937& random) {
  std::uniform_real_distribution<double> moment(0.0, 10.0);
  int handled = 0, died = 0, other = 0;
  constexpr int runs = 50;
  for (int i = 0; i < runs; ++i) {
    test::PseudoTerminal terminal;
    test::Process p({test::binary("vespera")}, headless, terminal.path());
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(moment(random)));
    kill(p.pid(), SIGTERM);
    const auto r = p.wait(10);
    if (r.status == 0) {
      ++handled;
    } else if (r.signal == SIGTERM) {
      ++died;
    } else {
      ++other;
    }
  }
  int blocked_handled = 0;
  for (int i = 0; i < 10; ++i) {
    test::PseudoTerminal terminal;
    test::Process p({test::binary("vespera")}, headless, terminal.path(), test::Stream::captured(),
                    test::Stream::captured(), {SIGTERM});
    kill(p.pid(), SIGTERM);
    blocked_handled += p.wait(10).status == 0 ? 1 : 0;
  }
  add({"SIGTERM in the first 10 ms", "kill(2) at a moment uniform in 0-10 ms after posix_spawn returned (headless)",
       std::to_string(handled) + " shut down with status 0, " + std::to_string(died) +
           " ended by the signal before main ran (the loader still mapping the libraries), " + std::to_string(other) +
           " otherwise; sent at once but held blocked by the parent over the start: " +
           std::to_string(blocked_handled) + " of 10 status 0",
       std::to_string(died) + " of " + std::to_string(runs) + " before main", other == 0 && blocked_handled == 10});
}

// --- standard output that takes nothing ---------------------------------------------

void lost_final_text() {
  EscapeInput escape;
  {
    const auto r =
        test::run_process({test::binary("vespera"), "--keys", "stdin"}, headless, 20, escape.path(), "/dev/full");
    add({"standard output a full disk", ">/dev/full, the quit text written at once (Escape from standard input)",
         outcome(r) + ", standard error: \"" + first_line(r.err) + "\"",
         std::to_string(lines_in(r.err)) + " line(s), " + fixed(r.seconds * 1000) + " ms",
         r.status == 1 && r.signal == 0 && lines_in(r.err) == 1});
  }
  {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    close(fds[0]);
    test::Process p({test::binary("vespera"), "--keys", "stdin"}, headless, escape.path(),
                    test::Stream::from_descriptor(fds[1]));
    close(fds[1]);
    const auto r = p.wait(20);
    add({"standard output a closed pipe",
         "a pipe whose read end is closed before the start; Escape from standard input",
         outcome(r) + ", standard error: \"" + first_line(r.err) + "\"",
         std::to_string(lines_in(r.err)) + " line(s), " + fixed(r.seconds * 1000) + " ms",
         r.status == 1 && r.signal == 0 && lines_in(r.err) == 1});
  }
}

// --- standard input a pipe without data ---------------------------------------------

void silent_input(int runs) {
  test::XServer x;
  if (!x.ready()) return;
  double worst = 0, total = 0;
  int clean = 0;
  for (int i = 0; i < runs; ++i) {
    test::SilentPipe input;
    test::Process p({test::binary("vespera")}, in_x(x), input.read_end());
    const std::string id = test::find_window(x, "vespera");
    std::this_thread::sleep_for(std::chrono::milliseconds(500 + 150 * i));
    const auto sent = Clock::now();
    test::close_window(x, id);
    const auto r = p.wait(10);
    const double ms = ms_between(sent, r.ended);
    worst = std::max(worst, ms);
    total += ms;
    clean += r.status == 0 && r.out.empty() ? 1 : 0;
  }
  add({"standard input a pipe that stays open without data",
       "a pipe held open by the test and never written; the window closed (WM_DELETE_WINDOW) after 0.5-" +
           fixed(0.5 + 0.15 * (runs - 1), 2) + " s",
       std::to_string(clean) + " of " + std::to_string(runs) + " status 0",
       "close to exit: mean " + fixed(total / std::max(runs, 1)) + " ms, slowest " + fixed(worst) + " ms",
       clean == runs && worst < 200});
}

// --- the X server going away --------------------------------------------------------

void server_goes_away(int runs, std::mt19937& random) {
  std::uniform_real_distribution<double> moment(0.0, 3000.0);
  int own = 0, no_display = 0, xlib = 0;
  double worst = 0;
  std::string odd;
  for (int i = 0; i < runs; ++i) {
    const int how = i % 2 == 0 ? SIGTERM : SIGKILL;
    test::XServer x;
    if (!x.ready()) continue;
    test::PseudoTerminal terminal;
    test::Process p({test::binary("vespera")}, in_x(x), terminal.path());
    const double at = moment(random);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(at));
    const auto stopped = Clock::now();
    x.stop(how);
    const auto r = p.wait(10);
    worst = std::max(worst, ms_between(stopped, r.ended));
    if (r.status == 1 && r.signal == 0 && r.err == "vespera: the connection to the display was lost; the show ends\n") {
      ++own;
    } else if (r.status == 1 && r.signal == 0 &&
               r.err.rfind("Unzulässiger Funktionsaufruf\nset_graphics_mode: no display could be opened", 0) == 0 &&
               lines_in(r.err) == 2) {
      ++no_display;  // gone before the program reached it
    } else {
      xlib += r.err.find("X connection") != std::string::npos || r.err.find("XIO") != std::string::npos ? 1 : 0;
      odd += " [" + std::string(sigabbrev_np(how)) + " at " + fixed(at) + " ms: " + outcome(r) + " \"" +
             first_line(r.err) + "\"]";
    }
  }
  add({"the X server going away under the window",
       "Xvfb ended by SIGTERM (a logout) or SIGKILL (a crash), alternately, at a moment uniform in 0-3 s",
       std::to_string(own) + " of " + std::to_string(runs) + " ended with status 1 and only the program's own line, " +
           std::to_string(no_display) + " (gone before the program connected) with the no-display report and " +
           "status 1; " + std::to_string(xlib) + " with Xlib's message" + odd,
       "server gone to exit: slowest " + fixed(worst) + " ms", own + no_display == runs});
}

std::string string_option(int argc, char** argv, const std::string& name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return {};
}

int int_option(int argc, char** argv, const std::string& name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

extern "C" int ignore_x_error(::Display*, XErrorEvent*) { return 0; }  // a window that has just gone

}  // namespace
}  // namespace vespera

int main(int argc, char** argv) {
  using namespace vespera;
  XInitThreads();
  XSetErrorHandler(&ignore_x_error);
  const int signals_per_kind = int_option(argc, argv, "--signals", 20);
  const int resizes = int_option(argc, argv, "--resizes", 200);
  const unsigned seed =
      static_cast<unsigned>(int_option(argc, argv, "--seed", static_cast<int>(std::random_device{}())));
  std::mt19937 random(seed);
  std::printf("The fault table of %s (seed %u)\n\n", test::binary("vespera").c_str(), seed);
  const std::string only = string_option(argc, argv, "--only");
  const auto run = [&](const char* name, const auto& part) {
    if (only.empty() || only == name) part();
  };
  run("sound", [] { no_sound_device(); });
  run("display", [] { no_display(); });
  run("descriptors", [] { closed_descriptors(); });
  run("output", [] { lost_final_text(); });
  run("input", [] { silent_input(10); });
  run("server", [&] { server_goes_away(20, random); });
  run("first", [&] { first_milliseconds(random); });
  run("signals", [&] { signals(signals_per_kind, random); });
  run("shows", [&] { whole_shows(resizes, random); });
  const auto failed = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return !r.ok; });
  std::printf("%zu faults, %ld not as they must be\n", rows.size(), static_cast<long>(failed));
  return failed == 0 ? 0 : 1;
}
