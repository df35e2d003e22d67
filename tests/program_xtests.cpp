// vespera in a real X server: its window, its colors and a real Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "process.hpp"
#include "screen/raster.hpp"
#include "xvfb.hpp"

namespace vespera {
namespace {

// vespera in the X server, its standard input a terminal so that it reads the keyboard.
struct RunningProgram {
  explicit RunningProgram(const test::XServer& x)
      : process({test::binary("vespera")},
                {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}},
                terminal.path()) {}
  // Must stay above process: members are initialised in this order, and process opens
  // terminal.path(). Destruction runs the other way, so the program is ended before its terminal
  // closes.
  test::PseudoTerminal terminal;
  test::Process process;
};

// The X screen as 8-bit RGB triples, grabbed by ffmpeg.
std::string grab_screen(const std::string& display) {
  // The process number keeps test programs running side by side from sharing a file.
  const std::string path = "/tmp/vespera-grab-" + std::to_string(getpid()) + ".rgb";
  const std::string command = "ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i " + display +
                              " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + path;
  // An empty string means no picture. A file left by a failed grab is overwritten by the next one,
  // through -y.
  if (std::system(command.c_str()) != 0) return {};
  std::string data = test::read_file(path);
  unlink(path.c_str());
  return data;
}

// Looks for the fan by its palette colors, then sends a real Escape and times the exit.
TEST(ProgramInX, ShowsTheFanAndQuitsOnEscape) {
  VESPERA_REQUIRE_XVFB();
  if (!test::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  test::XServer x;
  ASSERT_TRUE(x.ready());
  RunningProgram running(x);
  // The path stays empty when the pseudo terminal could not be set up.
  ASSERT_FALSE(running.terminal.path().empty());
  test::Process& vespera = running.process;
  // The first --sync waits for the window to appear, the second until it has the focus, without
  // which the keys would go elsewhere.
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera$' windowfocus --sync"));
  // The fan stays up behind the title captions: grabbed until it shows.
  int fan_colors = 0;
  // The result is not needed: fan_colors keeps the last count, and the check below reports it.
  test::wait_until(
      [&] {
        const std::string rgb = grab_screen(x.display());
        // A whole grab is 3932160 bytes; anything else counts as not ready and is tried again.
        if (rgb.size() != 1280u * 1024u * 3u) return false;
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
          // The casts stop a char above 0x7F from being sign-extended over the other channels.
          // Bytes 12, 34, 56 in hexadecimal become 0x123456.
          seen.insert(static_cast<std::uint8_t>(rgb[i]) << 16 | static_cast<std::uint8_t>(rgb[i + 1]) << 8 |
                      static_cast<std::uint8_t>(rgb[i + 2]));
        }
        // Counted afresh for each grab, so colors from different grabs never add up.
        fan_colors = 0;
        for (int i = 32; i <= 72; ++i) {
          const Rgb c = default_palette[i];
          // The mask drops the alpha byte, which the grabbed values do not have.
          fan_colors += seen.count(to_argb(c) & 0xFFFFFF) ? 1 : 0;
        }
        return fan_colors >= 20;
      },
      10);
  EXPECT_GE(fan_colors, 20) << "of the fan's 41 colors";

  ASSERT_TRUE(x.xdotool("search --name '^vespera$' windowfocus key Escape"));
  // Taken once xdotool has returned, so its own run time is left out. The result's seconds would
  // not do, as they count from the program's start.
  const auto pressed = std::chrono::steady_clock::now();
  const auto result = vespera.wait(10);
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_LT(after, 1.0);
  EXPECT_NE(result.out.find("Qu¡TTeR!!!"), std::string::npos) << result.out;
  EXPECT_EQ(result.out, "\nQu¡TTeR!!!\n\n");
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

TEST(ProgramInX, ClosingTheWindowEndsTheProgramWithStatusZero) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  RunningProgram running(x);
  test::Process& vespera = running.process;
  const std::string window = test::find_window(x, "vespera");
  ASSERT_FALSE(window.empty());
  // Waits until the window takes close requests, so that the request is not sent too early.
  ASSERT_TRUE(test::wait_until([&] { return test::takes_close_requests(x, window); }, 10));
  ASSERT_TRUE(test::close_window(x, window));
  const auto result = vespera.wait(10);
  EXPECT_EQ(result.status, 0) << result.err;
  // Unlike Escape, closing the window prints no quit text.
  EXPECT_EQ(result.out, "") << "the console's screen comes back empty from the graphics mode";
}

TEST(ProgramInX, FullscreenTogglesAndTheShowGoesOn) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  // Made before the program starts, so it is there for the first request.
  test::WindowManagerRequests requests(x);
  RunningProgram running(x);
  test::Process& vespera = running.process;
  const std::string window = test::find_window(x, "vespera");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + window + " key F11"));
  EXPECT_TRUE(requests.wait_for_fullscreen(window, true, 10)) << "F11 asks for fullscreen";
  // The other shortcut is used for the way back, which shows that both toggle the same state.
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + window + " key alt+Return"));
  EXPECT_TRUE(requests.wait_for_fullscreen(window, false, 10)) << "Alt+Enter asks to leave it";
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + window + " key Escape"));
  const auto result = vespera.wait(10);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "\nQu¡TTeR!!!\n\n") << "F11 and Alt+Enter never reached the show";
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// No key is sent, so the show runs to its own end. The 300 s limit lies well above the 180 s
// allowed below, so a show that is somewhat slow fails on its time instead of being killed.
TEST(ProgramInX, PlaysTheWholeShowAndLeavesTheFarewell) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  RunningProgram running(x);
  const auto result = running.process.wait(300);
  EXPECT_EQ(result.status, 0) << result.err;
  // Standard output is no terminal here: the farewell comes without colors.
  EXPECT_EQ(result.out.rfind("\nBye!!!          HoPe you eNJoyeD ¡T!!!\n\nFoR THe LaTeST SCeNe ReLaTeD STuFF:\n", 0),
            0u)
      << result.out;
  // The lower bound catches a show that rushes through without its waits.
  EXPECT_GT(result.seconds, 90.0) << "the show's own pace";
  EXPECT_LT(result.seconds, 180.0);
}

}  // namespace
}  // namespace vespera
