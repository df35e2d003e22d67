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

class ProgramInX : public test::XServerTest {};

// The test's own changes stay; the rest as for every run.
test::EnvChanges in_x(const test::XServer& x, test::EnvChanges more = {}) {
  more.insert({{"DISPLAY", x.display()},
               {"SDL_VIDEODRIVER", std::nullopt},
               {"SDL_AUDIODRIVER", "dummy"},
               {"VESPERA_DEBUG", std::nullopt},
               {"VESPERA_VIDEO", std::nullopt}});
  return more;
}

// Standard output is no terminal here: the tests that are not about the final screen's
// hold end at the final screen as from a terminal.
std::vector<std::string> vespera_with(const std::vector<std::string>& options) {
  std::vector<std::string> argv{test::binary("vespera"), "--no-hold"};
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

TEST_F(ProgramInX, ShowsTheFanAndQuitsOnEscape) {
  if (!test::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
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

TEST_F(ProgramInX, VesperaDebugTellsTheWindowsPathAndFrames) {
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

TEST_F(ProgramInX, ClosingTheWindowEndsTheProgramWithStatusZero) {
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

TEST_F(ProgramInX, FullscreenTogglesAndTheShowGoesOn) {
  // With a window manager, fullscreen is asked of it.
  test::PretendWindowManager manager(x);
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

// The terminal's text without its colors and carriage returns.
std::string plain(const std::string& shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r') continue;
    if (shown[i] == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
      i = shown.find('m', i);  // an SGR sequence, the only kind the final text has
      if (i == std::string::npos) break;
      continue;
    }
    text += shown[i];
  }
  return text;
}

// The one whole show in real time (ctest's label whole_show; scripts/test runs it once):
// in a window, at the show's own pace, standard output a color terminal, so the
// farewell comes with its colors.
TEST_F(ProgramInX, PlaysTheWholeShowAndLeavesTheFarewell) {
  test::PseudoTerminal terminal;
  test::Process vespera(vespera_with({}), in_x(x, {{"TERM", "xterm"}, {"NO_COLOR", std::nullopt}}), terminal.path(),
                        terminal.path());
  const auto result = vespera.wait(300);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string shown = terminal.read_available();
  EXPECT_NE(shown.find("\x1b["), std::string::npos) << "the farewell's colors: " << shown;
  EXPECT_EQ(plain(shown).rfind("\nBye!!!          HoPe you eNJoyeD ¡T!!!\n\nFoR THe LaTeST SCeNe ReLaTeD STuFF:\n", 0),
            0u)
      << shown;
  // The show's own pace: exactly the virtual run's length on a fake clock
  // (RealTimePace.TheWholeShowLastsWhatItsWorkAndWaitsCost); here at least that.
  EXPECT_GT(result.seconds, 90.0) << "the show's own pace";
}

const std::string quit_text = "\nQu¡TTeR!!!\n\n";

TEST_F(ProgramInX, KeysFromTheWindowWithStandardInputAtItsEnd) {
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

TEST_F(ProgramInX, F12SavesTheScreenAsTheRendererWritesIt) {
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

TEST_F(ProgramInX, EachScalingAndAspectLooksAsItShould) {
  struct Look {
    const char* scaling;
    const char* aspect;
    double pixel_shape;  // how much taller than wide a screen pixel is drawn
  };
  const Look looks[] = {
      {"sharp", "4:3", 1.2}, {"smooth", "4:3", 1.2}, {"nearest", "4:3", 1.0},
      {"sharp", "1:1", 1.0}, {"smooth", "1:1", 1.0}, {"nearest", "1:1", 1.0},
  };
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

TEST_F(ProgramInX, TheLoopPlaysOnUntilEscapeInTheSecondRound) {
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

// The party screen's kiosk: an X server with no window manager at all, where nothing
// carries out a fullscreen request.
TEST_F(ProgramInX, KioskFullscreenWithoutAWindowManagerFillsTheScreen) {
  RunningProgram running(x, {"--fullscreen", "--loop"});
  const std::string id = test::find_window(x, "vespera");
  ASSERT_FALSE(id.empty());
  test::XWindow window(x, id);
  ASSERT_TRUE(window.ok());
  auto covers_the_screen = [&] {
    const auto size = window.size();
    const auto place = window.place();
    return size.width == 1280 && size.height == 1024 && place.x == 0 && place.y == 0;
  };
  ASSERT_TRUE(test::wait_until(covers_the_screen, 10))
      << window.size().width << "x" << window.size().height << " at " << window.place().x << "," << window.place().y;
  // The opening's fan where the 4:3 picture lies on the whole screen, held by Pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key Pause"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Grab g = grab_window(x, id);
  ASSERT_EQ(g.w, 1280);
  const Rect picture = place_picture(1280, 1024, 320, 200, Scaling::sharp, Aspect::four_three);
  const Rect fan = fan_in(g);
  EXPECT_NEAR(fan.x, picture.x + 32 * picture.w / 320.0, 2) << "the fan at " << fan.x << "," << fan.y;
  EXPECT_NEAR(fan.y, picture.y + 32 * picture.h / 200.0, 2);
  EXPECT_NEAR(fan.w, 256 * picture.w / 320.0, 4);
  EXPECT_NEAR(fan.h, 136 * picture.h / 200.0, 4);
  // No pointer anywhere on the screen, its corners included.
  for (const auto& [px, py] : {std::pair{2, 2}, {1277, 1021}, {640, 512}, {1277, 2}}) {
    EXPECT_FALSE(window.pointer_visible_at(px, py)) << "the pointer shows at " << px << "," << py;
  }
  // F11 gives the window back its first size and place; Alt+Enter covers the screen again.
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key Escape"));  // ends the Pause
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key F11"));
  ASSERT_TRUE(test::wait_until([&] { return window.size().width == 960 && window.size().height == 720; }, 10));
  EXPECT_EQ(window.place().x, (1280 - 960) / 2);
  EXPECT_EQ(window.place().y, (1024 - 720) / 2);
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key alt+Return"));
  ASSERT_TRUE(test::wait_until(covers_the_screen, 10));
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key Escape"));
  const auto result = running.process.wait(20);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, quit_text);
}

// In a window the pointer shows while it moves and for two seconds after, as a media
// player keeps it; fullscreen it never shows.
TEST_F(ProgramInX, ThePointerShowsInAWindowUntilItIsStill) {
  RunningProgram running(x);
  const std::string id = test::find_window(x, "vespera");
  ASSERT_FALSE(id.empty());
  test::XWindow window(x, id);
  ASSERT_TRUE(window.ok());
  ASSERT_TRUE(test::wait_until([&] { return window.size().width == 960; }, 10));
  const auto place = window.place();
  const int cx = place.x + 480, cy = place.y + 360;
  ASSERT_TRUE(test::wait_until([&] { return window.pointer_visible_at(cx, cy); }, 5)) << "moved over the picture";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(window.pointer_visible()) << "still shown, not yet two seconds still";
  EXPECT_TRUE(test::wait_until([&] { return !window.pointer_visible(); }, 5)) << "hidden once still";
  EXPECT_TRUE(test::wait_until([&] { return window.pointer_visible_at(cx + 10, cy + 10); }, 5)) << "moved again";
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key F11"));
  ASSERT_TRUE(test::wait_until([&] { return window.size().width == 1280; }, 10));
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(window.pointer_visible_at(100 + 200 * i, 500)) << "fullscreen, moving";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key Escape"));
  const auto result = running.process.wait(20);
  EXPECT_EQ(result.status, 0) << result.err;
}

// The sound keys pressed on a real keyboard: F8 silences the first tune as it plays, F10 brings
// it back; the sound card (SDL's disk driver) hears it.
TEST_F(ProgramInX, TheSoundKeysReachTheSoundCard) {
  const std::string path = "/tmp/vespera-xsound-" + std::to_string(getpid()) + ".raw";
  RunningProgram running(x, {"--start", "first_tune"}, {}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", path}});
  const std::string id = test::find_window(x, "vespera");
  ASSERT_FALSE(id.empty());
  auto loud_seconds = [&](double from) {  // how much of the sound from `from` s on is loud
    const std::string bytes = test::read_file(path);
    const std::size_t start = static_cast<std::size_t>(from * 48000) * 2;
    int loud = 0;
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
      const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                               static_cast<unsigned char>(bytes[i + 1]) << 8);
      loud += std::abs(static_cast<int>(v)) > 1000;
    }
    return loud / 48000.0;
  };
  auto written_seconds = [&] { return static_cast<double>(test::read_file(path).size()) / 2 / 48000; };
  ASSERT_TRUE(test::wait_until([&] { return loud_seconds(0) > 0.2; }, 10)) << "the tune sounds";
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key F8"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double muted_at = written_seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_GT(written_seconds(), muted_at + 1.0) << "the sound card goes on";
  EXPECT_EQ(loud_seconds(muted_at), 0.0) << "silent after F8, while the tune plays on";
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key F10"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double back_at = written_seconds();
  EXPECT_TRUE(test::wait_until([&] { return loud_seconds(back_at) > 0.2; }, 10)) << "F10 ends the mute";
  ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key Escape"));
  const auto result = running.process.wait(20);
  EXPECT_EQ(result.status, 0) << result.err;
  unlink(path.c_str());
}

// Started from a desktop menu: no terminal on standard output, the keys from the window.
// The final screen stays in the window until a key press or the window's close.
TEST_F(ProgramInX, TheFinalScreenStaysInTheWindowUntilAKeyOrTheClose) {
  enum class Then { key, close, nothing };
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool output_terminal;
    bool held;
    Then then;
  } cases[] = {
      {"from the menu, a key", {"--keys", "window"}, false, true, Then::key},
      {"from the menu, the window closed", {"--keys", "window"}, false, true, Then::close},
      {"--no-hold", {"--keys", "window", "--no-hold"}, false, false, Then::nothing},
      {"--hold on a terminal", {"--keys", "window", "--hold"}, true, true, Then::key},
      {"on a terminal", {"--keys", "window"}, true, false, Then::nothing},
      {"--no-hold then --hold", {"--keys", "window", "--no-hold", "--hold"}, false, true, Then::key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PseudoTerminal output;
    std::vector<std::string> argv{test::binary("vespera")};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    test::Process vespera(argv, in_x(x), "/dev/null",
                          c.output_terminal ? test::Stream(output.path()) : test::Stream::captured());
    const std::string id = test::find_window(x, "vespera");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(x.xdotool("windowfocus --sync " + id));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key Escape"));
    if (c.held) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      ASSERT_TRUE(vespera.running()) << "the window closed at the final screen";
      // The quit text in the window: its top rows are lit, in the text screen's grey.
      const Grab g = grab_window(x, id);
      ASSERT_GT(g.w, 0);
      int lit = 0;
      for (const std::uint32_t p : g.pixels) lit += p != 0 ? 1 : 0;
      EXPECT_GT(lit, 100) << "the window shows the final screen";
      // Its own title, not the scene's that was playing.
      EXPECT_EQ(test::XWindow(x, id).title(), "vespera \u2014 the end (any key closes)");
      // Shift alone is on the way to a combination.
      ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key Shift_L"));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(vespera.running()) << "Shift alone ended the hold";
      if (c.then == Then::key) {
        ASSERT_TRUE(x.xdotool("windowfocus --sync " + id + " key space"));
      } else {
        ASSERT_TRUE(test::close_window(x, id));
      }
    }
    const auto result = vespera.wait(10);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
    if (!c.output_terminal) {
      EXPECT_EQ(result.out, quit_text) << "the text goes to standard output all the same";
    }
    if (!c.held) {
      EXPECT_LT(result.seconds, 8.0);
    }
  }
}

}  // namespace
}  // namespace vespera
