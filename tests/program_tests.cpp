// The real program, vespera, run as a process.
#include <gtest/gtest.h>

#include "process.hpp"

namespace vespera {
namespace {

using test::binary;
using test::run_process;

const test::EnvChanges headless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

TEST(Program, HeadlessWithStandardInputAtItsEndExitsZeroAtOnce) {
  const auto r = run_process({binary("vespera")}, headless, 20);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(r.seconds, 10.0);
}

TEST(Program, IgnoresItsArguments) {
  const auto r = run_process({binary("vespera"), "--what", "ever"}, headless, 20);
  EXPECT_EQ(r.status, 0) << r.err;
}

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
