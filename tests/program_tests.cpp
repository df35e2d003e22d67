// The real program, vespera, run as a process.
#include <gtest/gtest.h>

#include <fstream>

#include "process.hpp"

namespace vespera {
namespace {

using test::binary;
using test::run_process;

// SDL's dummy drivers need neither a display nor a sound device, so these runs work on any
// machine.
const test::EnvChanges headless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

// Standard input is /dev/null by default, so the first read finds its end. A run killed at the 20
// s limit would give status -1.
TEST(Program, HeadlessWithStandardInputAtItsEndExitsZeroAtOnce) {
  const auto r = run_process({binary("vespera")}, headless, 20);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(r.seconds, 10.0);
}

TEST(Program, IgnoresItsArguments) {
  const auto r = run_process({binary("vespera"), "--what", "ever"}, headless, 20);
  EXPECT_EQ(r.status, 0) << r.err;
}

// An empty optional removes a variable, so a display of the tester's own cannot be found. Sound
// stays on the dummy driver, leaving the display as what fails.
TEST(Program, NoDisplayAtAllReportsErrorFiveAndStatusOne) {
  const auto r = run_process({binary("vespera")},
                             {{"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"SDL_VIDEODRIVER", std::nullopt},
                              {"SDL_AUDIODRIVER", "dummy"}},
                             20);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unzulässiger Funktionsaufruf\nset_graphics_mode: no display could be opened"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

TEST(Program, EscapeFromRedirectedInputQuitsAtTheFirstPoll) {
  const std::string input = "/tmp/vespera-escape-" + std::to_string(getpid());
  {
    // The inner scope closes the file, so the Escape is written out before the program opens it.
    std::ofstream f(input, std::ios::binary);
    f << '\x1b';
  }
  const auto r = run_process({binary("vespera")}, headless, 30, input);
  unlink(input.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nQu¡TTeR!!!\n\n") << "no colors: standard output is no terminal";
}

TEST(Program, EndsCleanlyOnTermination) {
  // A terminal with nothing typed gives no end of input, so the program is still running when the
  // signal comes.
  test::PseudoTerminal terminal;
  test::Process p({binary("vespera")}, headless, terminal.path());
  // Sent once the program has taken the signal over, as main does first.
  ASSERT_TRUE(test::wait_until([&] { return test::catches_signal(p.pid(), SIGTERM); }, 10));
  kill(p.pid(), SIGTERM);
  const auto r = p.wait(10);
  // With the default action the signal would have ended the process, and wait would give -1.
  EXPECT_EQ(r.status, 0) << "the window's close: the shutdown runs, status 0";
}

}  // namespace
}  // namespace vespera
