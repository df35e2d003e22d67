// The real-time host: its window and keyboard in a real X server, its pace and pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "platform/picture_scaler.hpp"
#include "platform/sdl/sdl_host.hpp"
#include "platform/viewport.hpp"
#include "screen/raster.hpp"
#include "sequence/intro.hpp"
#include "x_window.hpp"
#include "xvfb.hpp"

namespace vespera {
namespace {

// Runs the real-time host against a live X server: xdotool sends the keys and window changes, and
// the window's pixels are read back from the server. A RealMachine joins the SDL host to the
// show's machine; start() opens the graphics mode, and pass() charges work so that real time goes
// by and frames can appear. Pictures are judged against the CPU scaler's own result for the same
// screen, look and window size. Timing checks use wide bounds, because the server, xdotool and the
// host all run on the real clock.
class SdlHostInX : public test::XServerTest {};

// A machine on the real-time host, in the window of the given X display.
struct RealMachine {
  // The members sdl, host and m are built before this body runs, so the environment and the path
  // set here are in place for start(), not for their constructors.
  explicit RealMachine(const std::string& display, VideoPath path = VideoPath::automatic) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sdl.set_video_path(path);
  }
  // The keys from the window, whatever the test's standard input is; the shutdown ends
  // at the final screen, as from a terminal.
  SdlHost sdl{PlayerSettings{.keys = KeySource::window, .hold = FinalHold::off}};
  // The order of these members matters: host is taken from sdl and m is built on host, so each
  // must follow the one it uses. Destruction then runs the other way.
  Host host = sdl.host();
  Machine m{host};

  // Started, in the graphics mode.
  void start() {
    m.system.init_system();
    m.screen.set_graphics_mode();
  }
  // Real time passes, the work done in steps of a millisecond.
  void pass(double seconds) {
    // The fraction of a millisecond is dropped: pass(0.15) makes 150 charges of a thousandth of a
    // second each.
    for (int i = 0; i < static_cast<int>(seconds * 1000); ++i) m.host.time.charge(units_per_second / 1000);
  }
};

// The window's pixels as the X server holds them, as xRGB.
struct WindowImage {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
};

WindowImage grab_window(const test::XServer& x, const std::string& window_id) {
  test::XWindow window(x, window_id);
  // An image without a window keeps w at 0, which difference_from_scaler answers with -1.
  if (!window.ok()) return {};
  const test::XWindow::Size size = window.size();
  WindowImage out{size.width, size.height, window.pixels(size)};
  for (std::uint32_t& p : out.pixels) p |= 0xFF000000u;
  return out;
}

// Xvfb may turn away a client that connects right after another one closed: a pause
// between the machines of one test.
void let_the_server_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// Shifts of 0, 8 and 16 pick the three color bytes: channel(0xFF204060, 8) is 0x40, or 64. The top
// byte is never compared.
int channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Hard edges everywhere and no black: random indices through a palette of bright colors.
void draw_test_picture(Screen& screen) {
  // The fixed seed gives the same picture on every run and for every video path, so a difference
  // can be reproduced.
  std::mt19937 random(7);
  for (int i = 0; i < 256; ++i) {
    // Levels run from 8 to 63, within the palette's six bits, so no entry can be mistaken for the
    // black border. The order in which the three calls below are evaluated is left to the
    // compiler; that does no harm, since the expected picture is made from this same palette.
    const auto level = [&] { return static_cast<std::int32_t>(8 + random() % 56); };
    screen.set_palette_entry(i, level() | level() << 8 | level() << 16);
  }
  for (std::uint8_t& p : screen.state.pixels) p = static_cast<std::uint8_t>(random());
}

// The worst channel difference between the window and the picture the CPU scaler makes
// for the look at the window's size (which reaches the border: black); -1 if no image.
int difference_from_scaler(const WindowImage& image, const ScreenState& s, Scaling scaling, Aspect aspect,
                           double* mean = nullptr) {
  if (image.w == 0) return -1;
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(image.w * image.h));
  std::array<std::uint32_t, 256> colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = to_argb(s.palette[i]);
  PictureScaler scaler;
  // The scaler is set up for the grabbed image's own size, so that both pictures can be compared
  // index by index.
  scaler.configure(screen_width, screen_height,
                   place_picture(image.w, image.h, screen_width, screen_height, scaling, aspect), image.w, image.h,
                   scaling);
  // The border and the picture are drawn separately into the same buffer; without this call, the
  // pixels outside the picture would stay 0.
  scaler.draw_border(expected.data(), image.w);
  scaler.draw(s.pixels.data(), colors.data(), screen_width, Area::whole(screen_width, screen_height), expected.data(),
              image.w);
  int worst = 0;
  double sum = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (const int shift : {0, 8, 16}) {
      const int d = std::abs(channel(expected[i], shift) - channel(image.pixels[i], shift));
      worst = std::max(worst, d);
      sum += d;
    }
  }
  // The mean is taken over channels, not pixels: a 960 by 720 window has 2,073,600 differences.
  if (mean != nullptr) *mean = sum / static_cast<double>(expected.size() * 3);
  return worst;
}

TEST_F(SdlHostInX, RealKeyPressesBecomePcKeys) {
  RealMachine r(x.display());
  r.start();
  r.m.host.display.present();
  // The keys go to the window with the focus, so typing starts only once the window is found and
  // focused.
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  // Eleven strokes are sent and eight strings come back: shift alone, F11 and alt+Return leave
  // nothing in the queue.
  ASSERT_TRUE(x.xdotool("key --delay 20 Escape F1 shift+Tab a ctrl+c Up KP_Up shift F11 alt+Return space"));
  std::vector<KeyString> keys;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The deadline turns a lost key into a short list that fails the comparison, rather than an
  // endless loop.
  while (keys.size() < 8 && std::chrono::steady_clock::now() < until) {
    const KeyString k = r.m.system.poll_key();
    if (!k.empty()) keys.push_back(k);
    r.m.host.time.charge(units_per_second / 1000);
  }
  // Extended strings carry the PC scan code, so the arrow key and the keypad's Up both give 72.
  // Ctrl+C arrives as the control byte 3.
  const std::vector<KeyString> expected = {
      KeyString::byte(27), KeyString::extended(59), KeyString::extended(15), KeyString::byte('a'),
      KeyString::byte(3),  KeyString::extended(72), KeyString::extended(72), KeyString::byte(' '),
  };
  EXPECT_EQ(keys, expected) << "Shift gives nothing; F11 and Alt+Enter belong to the window";
}

TEST_F(SdlHostInX, PausesLastTheirTicksAndAKeyEndsThem) {
  RealMachine r(x.display());
  r.start();
  const auto t0 = std::chrono::steady_clock::now();
  r.m.system.pause_seconds(1);
  const double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // At the PC's 18.2 ticks a second, 18 ticks last about 0.99 s. The bound leaves a little under a
  // tenth of a second for a start in the middle of a tick.
  EXPECT_GT(one, 0.90) << "18 system ticks (exact on a fake clock: RealTimePace.PausesLastTheirSystemTicks)";

  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  // The key has to come from a second thread, since pause_seconds holds this one until the pause
  // ends.
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.xdotool("key shift");
  });
  // The clock starts after the thread does, so part of its 300 ms may already be gone; hence the
  // bound of 0.2 s.
  const auto t1 = std::chrono::steady_clock::now();
  r.m.system.pause_seconds(0);
  const double keyed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  // The thread is joined before it goes out of scope: destroying a std::thread that is still
  // joinable ends the process.
  presser.join();
  EXPECT_GT(keyed, 0.2) << "not before the key (exact on a fake clock: RealTimePace.AKeyEndsAPauseAtItsPress)";
  EXPECT_EQ(r.m.system.poll_key(), KeyString::none()) << "Shift ends the pause and queues nothing";
}

TEST_F(SdlHostInX, EveryPathDrawsEveryLookAsTheScalerDoes) {
  for (const VideoPath path : {VideoPath::surface, VideoPath::software, VideoPath::accelerated}) {
    SCOPED_TRACE(video_path_name(path));
    let_the_server_settle();
    RealMachine r(x.display(), path);
    try {
      r.start();
    } catch (const ProgramError& e) {
      FAIL() << e.place;
    }
    // A fallback to another path would make the comparisons below test the wrong one, so the test
    // stops here if the path is not the one asked for.
    ASSERT_EQ(r.sdl.video_path(), path);
    draw_test_picture(r.m.screen);
    const std::string window = test::find_window(x, "vespera");
    ASSERT_FALSE(window.empty());
    for (const Aspect aspect : {Aspect::four_three, Aspect::square}) {
      for (const Scaling scaling : {Scaling::sharp, Scaling::nearest, Scaling::smooth}) {
        SCOPED_TRACE("look " + std::to_string(static_cast<int>(scaling)) + " aspect " +
                     std::to_string(static_cast<int>(aspect)));
        r.sdl.set_look(scaling, aspect);
        // The new look needs time to be presented before the window is read; an earlier grab could
        // still hold the previous look.
        r.pass(0.15);
        const WindowImage image = grab_window(x, window);
        ASSERT_EQ(image.w, 960);
        ASSERT_EQ(image.h, 720);
        double mean = 0;
        const int worst = difference_from_scaler(image, r.m.screen.state, scaling, aspect, &mean);
        // Whole pixels are exact everywhere; the GPU's and SDL's linear filters weigh
        // in steps of their own, a few levels from ours at most.
        if (path == VideoPath::surface || scaling == Scaling::nearest) {
          EXPECT_EQ(worst, 0);
        } else {
          // The two limits catch different faults: a picture 2 levels off in every channel passes
          // the first but fails the second.
          EXPECT_LE(worst, 8);
          EXPECT_LT(mean, 1.0);
        }
      }
    }
    r.m.system.run_shutdown();
  }
}

TEST_F(SdlHostInX, WithoutDirectRenderingTheWindowNeedsNoOpenGL) {
  const auto loaded = [](const char* library) {
    // On Linux this file lists what is mapped into the process, with paths, so a loaded library
    // shows up by part of its name.
    return test::read_file("/proc/self/maps").find(library) != std::string::npos;
  };
  const char* const libraries[] = {"libGL", "libEGL", "_dri.so", "libgallium", "libLLVM"};
  // This check comes before the machine is built, because a library mapped earlier would make the
  // final check say nothing about this window.
  for (const char* library : libraries) {
    if (loaded(library))
      GTEST_SKIP() << "an earlier test of this process loaded " << library << " (ctest runs each alone)";
  }
  RealMachine r(x.display());
  r.start();
  r.pass(0.1);
  EXPECT_EQ(r.sdl.video_path(), VideoPath::surface) << "Xvfb has no DRI: OpenGL there is software";
  EXPECT_EQ(r.sdl.presents(), 1u);
  for (const char* library : libraries) EXPECT_FALSE(loaded(library)) << library;
  r.m.system.run_shutdown();
}

TEST_F(SdlHostInX, OpenGLThatNamesItselfSoftwareIsLeftForTheSurface) {
  RealMachine r(x.display());
  // As on a server with direct rendering whose OpenGL is still drawn by the CPU.
  r.sdl.video().set_x_server_probe(false);
  r.start();
  EXPECT_EQ(r.sdl.video_path(), VideoPath::surface);
  // The reason is checked as well as the path: it must be the renderer's own name, not the
  // server's lack of direct rendering, that led to the surface.
  EXPECT_NE(r.sdl.video().choice().find("OpenGL is software (llvmpipe"), std::string::npos) << r.sdl.video().choice();
  r.pass(0.1);
  EXPECT_EQ(r.sdl.presents(), 1u);
  r.m.system.run_shutdown();
}

TEST_F(SdlHostInX, AStillScreenIsDrawnAgainOnlyWhenTheWindowNeedsIt) {
  for (const VideoPath path : {VideoPath::surface, VideoPath::accelerated}) {
    SCOPED_TRACE(video_path_name(path));
    let_the_server_settle();
    RealMachine r(x.display(), path);
    r.start();
    draw_test_picture(r.m.screen);
    const std::string window = test::find_window(x, "vespera");
    ASSERT_FALSE(window.empty());
    r.pass(0.3);
    // The count is taken after the test picture has had time to appear, so any later increase is a
    // frame without a change on the screen.
    const std::uint64_t shown = r.sdl.presents();
    r.pass(0.5);
    EXPECT_EQ(r.sdl.presents(), shown) << "a still screen in a window left alone";

    // This size is deliberately not 4:3: at a height of 500 the picture is about 667 wide, and the
    // rest of the 800 is border.
    ASSERT_TRUE(x.xdotool("windowsize --sync " + window + " 800 500"));
    r.pass(0.3);
    EXPECT_GT(r.sdl.presents(), shown) << "a new size";
    const WindowImage resized = grab_window(x, window);
    ASSERT_EQ(resized.w, 800);
    // No look is set in this test, so the comparison uses sharp and 4:3. The margin of 8 serves
    // both paths, as the accelerated one filters in its own steps.
    EXPECT_LE(difference_from_scaler(resized, r.m.screen.state, Scaling::sharp, Aspect::four_three), 8)
        << "the picture at the new size";

    // The count is read again because the resize has added frames of its own.
    const std::uint64_t before_map = r.sdl.presents();
    ASSERT_TRUE(x.xdotool("windowunmap --sync " + window));
    ASSERT_TRUE(x.xdotool("windowmap --sync " + window));
    r.pass(0.3);
    EXPECT_GT(r.sdl.presents(), before_map) << "uncovered again";
    EXPECT_LE(difference_from_scaler(grab_window(x, window), r.m.screen.state, Scaling::sharp, Aspect::four_three), 8);
    const std::uint64_t settled = r.sdl.presents();
    r.pass(0.3);
    EXPECT_EQ(r.sdl.presents(), settled);
    r.m.system.run_shutdown();
  }
}

TEST_F(SdlHostInX, PauseHoldsTheShowUntilTheNextKeyPress) {
  RealMachine r(x.display());
  r.start();
  r.m.host.display.present();
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  // Counted from the thread's start, Pause comes at 0.3 s, Shift at 1.3 s and the letter at 1.6 s,
  // so the show is held for 1.3 s.
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.xdotool("key Pause");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    x.xdotool("key shift");  // Shift alone goes on to a combination: still paused
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.xdotool("key a");
  });
  const auto t0 = std::chrono::steady_clock::now();
  r.m.system.pause_seconds(1);
  const double paused = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  presser.join();
  // The ticks take about 0.99 s, which makes some 2.29 s with the full hold. Had Shift ended it,
  // the total would be near 1.99 s, below the bound.
  EXPECT_GT(paused, 2.1) << "one second of ticks and 1.3 s held";
  EXPECT_EQ(r.m.system.poll_key(), KeyString::none()) << "the key that ended the hold is the viewer's";
}

}  // namespace
}  // namespace vespera
