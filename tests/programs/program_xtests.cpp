// vespera in a real X server: its window, its colors and a real Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>

#include "platform/viewport.hpp"
#include "process.hpp"
#include "screen/raster.hpp"
#include "xvfb.hpp"
// After xvfb.hpp, which orders the Xlib headers.
#include "x_window.hpp"

namespace vespera {
namespace {

// The test's own changes stay; the rest as for every run.
test::EnvChanges in_x(const test::XServer& x, test::EnvChanges more = {}) {
  more.insert({{"DISPLAY", x.display()},
               {"SDL_VIDEODRIVER", std::nullopt},
               {"SDL_AUDIODRIVER", "dummy"},
               {"VESPERA_DEBUG", std::nullopt},
               {"VESPERA_VIDEO", std::nullopt}});
  return more;
}

std::vector<std::string> vespera_with(const std::vector<std::string>& options) {
  std::vector<std::string> argv{test::binary("vespera")};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

// vespera in the X server, its standard input a terminal so that it reads the keyboard.
struct RunningProgram {
  explicit RunningProgram(const test::XServer& x, const std::vector<std::string>& options = {},
                          const std::string& cwd = {}, test::EnvChanges more = {})
      : process(vespera_with(options), in_x(x, std::move(more)), terminal.path(), test::Stream::captured(),
                test::Stream::captured(), {}, -1, cwd) {}
  test::PseudoTerminal terminal;
  test::Process process;
};

// The X screen as 8-bit RGB triples, grabbed by ffmpeg.
std::string grab_screen(const std::string& display) {
  const std::string path = "/tmp/vespera-grab-" + std::to_string(getpid()) + ".rgb";
  const std::string command = "ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i " + display +
                              " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + path;
  if (std::system(command.c_str()) != 0) return {};
  std::string data = test::read_file(path);
  unlink(path.c_str());
  return data;
}

TEST(ProgramInX, ShowsTheFanAndQuitsOnEscape) {
  VESPERA_REQUIRE_XVFB();
  if (!test::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  test::XServer x;
  ASSERT_TRUE(x.ready());
  RunningProgram running(x);
  ASSERT_FALSE(running.terminal.path().empty());
  test::Process& vespera = running.process;
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  // The fan stays up behind the title captions: grabbed until it shows.
  int fan_colors = 0;
  test::wait_until(
      [&] {
        const std::string rgb = grab_screen(x.display());
        if (rgb.size() != 1280u * 1024u * 3u) return false;
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
          seen.insert(static_cast<std::uint8_t>(rgb[i]) << 16 | static_cast<std::uint8_t>(rgb[i + 1]) << 8 |
                      static_cast<std::uint8_t>(rgb[i + 2]));
        }
        fan_colors = 0;
        for (int i = 32; i <= 72; ++i) {
          const Rgb c = default_palette[i];
          fan_colors += seen.count(to_argb(c) & 0xFFFFFF) ? 1 : 0;
        }
        return fan_colors >= 20;
      },
      10);
  EXPECT_GE(fan_colors, 20) << "of the fan's 41 colors";

  // Escape ends the show at its next poll (in show time: RealTimePace.EscapeEndsTheShowAtOnce).
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto result = vespera.wait(10);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Qu¡TTeR!!!"), std::string::npos) << result.out;
  EXPECT_EQ(result.out, "\nQu¡TTeR!!!\n\n");
  EXPECT_EQ(result.err.find("video:"), std::string::npos) << "the window's choices only when asked for";
}

TEST(ProgramInX, VesperaDebugTellsTheWindowsPathAndFrames) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  struct Case {
    std::optional<std::string> video;
    const char* line;
  };
  const Case cases[] = {
      {std::nullopt, "vespera: video: surface path (the X server offers no direct rendering"},
      {"software", "vespera: video: software path (asked for, SDL renderer software)"},
      {"accelerated", "vespera: video: accelerated path (asked for, SDL renderer opengl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video.value_or("automatic"));
    RunningProgram running(x, {}, {}, {{"VESPERA_DEBUG", "1"}, {"VESPERA_VIDEO", c.video}});
    ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync key Escape"));
    const auto result = running.process.wait(10);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "\nQu¡TTeR!!!\n\n");
    EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("vespera: video: first frame presented "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" frames presented\n"), std::string::npos) << result.err;
  }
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
  ASSERT_TRUE(test::wait_until([&] { return test::takes_close_requests(x, window); }, 10));
  ASSERT_TRUE(test::close_window(x, window));
  const auto result = vespera.wait(10);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "") << "the console's screen comes back empty from the graphics mode";
}

TEST(ProgramInX, FullscreenTogglesAndTheShowGoesOn) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  test::WindowManagerRequests requests(x);
  RunningProgram running(x);
  test::Process& vespera = running.process;
  const std::string window = test::find_window(x, "vespera");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + window + " key F11"));
  EXPECT_TRUE(requests.wait_for_fullscreen(window, true, 10)) << "F11 asks for fullscreen";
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
  // The show's own pace: exactly the virtual run's length on a fake clock
  // (RealTimePace.TheWholeShowLastsWhatItsWorkAndWaitsCost); here at least that.
  EXPECT_GT(result.seconds, 90.0) << "the show's own pace";
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

const std::string quit_text = "\nQu¡TTeR!!!\n\n";

TEST(ProgramInX, KeysFromTheWindowWithStandardInputAtItsEnd) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  // As from a desktop launcher: standard input /dev/null.
  test::Process vespera(vespera_with({"--keys", "window"}), in_x(x), "/dev/null");
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(waitpid(vespera.pid(), nullptr, WNOHANG), 0) << "the show plays on past its first polls";
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto result = vespera.wait(10);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, quit_text);
  EXPECT_EQ(result.err, "") << "no word about standard input: the window was asked for";
}

TEST(ProgramInX, F12SavesTheScreenAsTheRendererWritesIt) {
  VESPERA_REQUIRE_XVFB();
  char dir_template[] = "/tmp/vespera-f12-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string still = dir + "/still.png";
  // The still moment: the end of story_one stands while the party screen's first jingle
  // holds the show, 1.4 s from 5.04 s at twice the pace.
  ASSERT_EQ(test::run_process({test::binary("vespera-render"), "--quiet", "--speed", "2", "--stop-after", "story_one",
                               "--shot", "story_one=" + still},
                              {}, 60)
                .status,
            0);
  test::XServer x;
  ASSERT_TRUE(x.ready());
  RunningProgram running(x, {"--speed", "2"}, dir);
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  const auto shown = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(shown + std::chrono::milliseconds(5750));
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key F12"));
  const std::string saved = "vespera: the screen is saved as vespera-0001.png\n";
  for (int i = 0; i < 200 && running.process.err_so_far().find(saved) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key F12"));  // the next number
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto result = running.process.wait(30);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find(saved), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("vespera: the screen is saved as vespera-0002.png\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, quit_text) << "F12 never reached the show";
  const std::string png = test::read_file(dir + "/vespera-0001.png");
  EXPECT_FALSE(png.empty());
  EXPECT_TRUE(png == test::read_file(still)) << "the same bytes as the renderer's still of that moment";
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// The window's pixels, as 0xRRGGBB, row by row.
struct Grab {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * w + x)]; }
};

Grab grab_window(const test::XServer& x, const std::string& window_id) {
  test::XWindow window(x, window_id);
  Grab g;
  if (!window.ok()) return g;
  const test::XWindow::Size size = window.size();
  g.pixels = window.pixels(size);
  if (g.pixels.size() != static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) return {};
  g.w = size.width;
  g.h = size.height;
  return g;
}

// The opening's fan, (32,32)-(287,167) on the 320x200 screen, as drawn in the window:
// its rows from the non-black pixels, its width from the rows of its top tips, where
// no caption ever is.
Rect fan_in(const Grab& g) {
  int top = -1, bottom = -1;
  for (int y = 0; y < g.h; ++y) {
    for (int px = 0; px < g.w; ++px) {
      if (g.at(px, y) != 0) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  if (top < 0) return {};
  int left = g.w, right = -1;
  for (int y = top; y <= top + (bottom - top) / 8; ++y) {
    for (int px = 0; px < g.w; ++px) {
      if (g.at(px, y) != 0) left = std::min(left, px), right = std::max(right, px);
    }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

TEST(ProgramInX, EachScalingAndAspectLooksAsItShould) {
  VESPERA_REQUIRE_XVFB();
  struct Look {
    const char* scaling;
    const char* aspect;
    double pixel_shape;  // how much taller than wide a screen pixel is drawn
  };
  const Look looks[] = {
      {"sharp", "4:3", 1.2}, {"smooth", "4:3", 1.2}, {"nearest", "4:3", 1.0},
      {"sharp", "1:1", 1.0}, {"smooth", "1:1", 1.0}, {"nearest", "1:1", 1.0},
  };
  test::XServer x;
  ASSERT_TRUE(x.ready());
  for (const Look& look : looks) {
    SCOPED_TRACE(std::string(look.scaling) + " " + look.aspect);
    RunningProgram running(x, {"--scaling", look.scaling, "--aspect", look.aspect});
    ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Pause holds the screen still for the grab.
    ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Pause"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Grab g = grab_window(x, test::find_window(x, "vespera"));
    ASSERT_EQ(g.w, 960);
    ASSERT_EQ(g.h, 720);
    // Escape ends the hold (and is not the show's), the next one quits.
    ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
    const auto result = running.process.wait(20);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, quit_text);

    const Rect fan = fan_in(g);
    const double sx = fan.w / 256.0, sy = fan.h / 136.0;
    EXPECT_NEAR(sy / sx, look.pixel_shape, 0.03) << fan.w << "x" << fan.h;
    const Rect picture =
        place_picture(960, 720, 320, 200, std::string(look.scaling) == "nearest" ? Scaling::nearest : Scaling::sharp,
                      std::string(look.aspect) == "1:1" ? Aspect::square : Aspect::four_three);
    // Where the picture's own pixels put it; bilinear spreads an edge by up to a pixel
    // of the screen's.
    const double px = picture.w / 320.0, py = picture.h / 200.0;
    const double slack = std::string(look.scaling) == "smooth" ? 4.0 : 2.0;
    EXPECT_NEAR(fan.x, picture.x + 32 * px, slack);
    EXPECT_NEAR(fan.y, picture.y + 32 * py, slack);
    EXPECT_NEAR(fan.w, 256 * px, 2 * slack);
    EXPECT_NEAR(fan.h, 136 * py, 2 * slack);
    if (std::string(look.aspect) == "1:1") {
      EXPECT_EQ(picture.w * 5, picture.h * 8) << "the drawn area is 8:5";
    }
    if (std::string(look.scaling) == "nearest") {
      // Every screen pixel a solid 3x3 block, the border around them black.
      ASSERT_EQ(picture, (Rect{0, 60, 960, 600}));
      int broken = 0, border = 0;
      for (int by = 0; by < 200; ++by) {
        for (int bx = 0; bx < 320; ++bx) {
          const std::uint32_t c = g.at(bx * 3, 60 + by * 3);
          for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) broken += g.at(bx * 3 + dx, 60 + by * 3 + dy) != c ? 1 : 0;
        }
      }
      for (int y = 0; y < 720; ++y) {
        if (y >= 60 && y < 660) continue;
        for (int px = 0; px < 960; ++px) border += g.at(px, y) != 0 ? 1 : 0;
      }
      EXPECT_EQ(broken, 0);
      EXPECT_EQ(border, 0);
    }
  }
}

// The opening frame in a --scaling nearest window at its first size (3x3 blocks from
// row 60): each diagonal of it starts at screen pixel (i, i) in color i, 32 to 72.
bool opening_frame_shown(const test::XServer& x, const std::string& window_id) {
  const Grab g = grab_window(x, window_id);
  if (g.w != 960 || g.h != 720) return false;
  int found = 0;
  for (int i = 32; i <= 72; ++i) found += g.at(3 * i + 1, 60 + 3 * i + 1) == (to_argb(default_palette[i]) & 0xFFFFFF);
  return found >= 30;  // a caption may cover a few
}

TEST(ProgramInX, TheLoopPlaysOnUntilEscapeInTheSecondRound) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  // Ten times the pace: a round takes 28 s, the opening frame stands for half a second.
  RunningProgram running(x, {"--loop", "--speed", "10", "--scaling", "nearest"});
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  const std::string window = test::find_window(x, "vespera");
  ASSERT_TRUE(test::wait_until([&] { return opening_frame_shown(x, window); }, 10)) << "the first round's opening";
  ASSERT_TRUE(test::wait_until([&] { return !opening_frame_shown(x, window); }, 10)) << "the story goes on";
  const auto first_gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(test::wait_until([&] { return opening_frame_shown(x, window); }, 120)) << "no second round";
  const double between = std::chrono::duration<double>(std::chrono::steady_clock::now() - first_gone).count();
  EXPECT_GT(between, 20.0) << "a whole show between the two openings";
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto result = running.process.wait(300);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, quit_text) << "the terminal text once, at the real end: the quit, not the first farewell";
}

}  // namespace
}  // namespace vespera
