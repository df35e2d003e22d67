// vespera in a real X server under what a desktop does to a window: resizes, minimising
// and restoring, a storm of keys, a standard input that never speaks, and the server
// going away. The long versions, with their figures, are scripts/faults.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "process.hpp"
#include "screen/palette.hpp"
#include "screen/raster.hpp"
#include "x_window.hpp"
#include "xvfb.hpp"

namespace vespera {
namespace {

using namespace std::chrono_literals;

test::Process start_vespera(const test::XServer& x, const test::Stream& in) {
  return test::Process({test::binary("vespera"), "--no-hold"},
                       {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"}}, in);
}

const char* const quit_text = "\nQu¡TTeR!!!\n\n";

// The title captions' rows, 13 and 14, in pixels.
constexpr int caption_rows_top = 12 * 8, caption_rows_bottom = 14 * 8;

// The screen as the renderer leaves it when a scene has ended.
test::PngImage still_after(const std::string& scene) {
  const std::string path = "/tmp/vespera-fault-still-" + std::to_string(getpid()) + ".png";
  const auto r = test::run_process(
      {test::binary("vespera-render"), "--quiet", "--shot", scene + "=" + path, "--stop-after", scene}, {}, 60);
  test::PngImage image = r.status == 0 ? test::read_png(path) : test::PngImage{};
  unlink(path.c_str());
  return image;
}

TEST(ProgramFaultsInX, ResizedMinimisedAndRestoredItKeepsThePicture) {
  VESPERA_REQUIRE_XVFB();
  // While the title captions fade on rows 13 and 14, the fan around them stays as the
  // opening frame left it.
  const test::PngImage fan = still_after("opening_frame");
  ASSERT_EQ(fan.width, screen_width);
  ASSERT_EQ(fan.palette.size(), 256u);
  test::XServer x;
  ASSERT_TRUE(x.ready());
  test::PseudoTerminal terminal;
  test::Process vespera = start_vespera(x, terminal.path());
  test::XWindow window(x, test::find_window(x, "vespera"));
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(300ms);

  std::mt19937 random(11);
  std::uniform_int_distribution<int> width(64, 1280), height(48, 1024);
  for (int i = 0; i < 20; ++i) {
    window.resize(width(random), height(random));
    std::this_thread::sleep_for(10ms);
    window.minimise();
    std::this_thread::sleep_for(10ms);
    window.restore();
    std::this_thread::sleep_for(10ms);
  }
  // At 960x720 every screen pixel's centre is exact: 3 times across, 3 then 1.2 down.
  window.resize(960, 720);
  test::PictureMatch match;
  test::wait_until(
      [&] {
        match = test::compare_with_still(window, fan, caption_rows_top, caption_rows_bottom);
        return match.colored > 0 && match.differing == 0;
      },
      5);
  EXPECT_GT(match.colored, 4'000) << "the fan's lines";
  EXPECT_EQ(match.differing, 0) << "of " << match.compared << " screen pixels";

  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto r = vespera.wait(10);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, quit_text) << "the show went on polling through it all";
}

TEST(ProgramFaultsInX, TenThousandKeyPressesDuringAFadeAreDroppedAndTheShowGoesOn) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  test::PseudoTerminal terminal;
  test::Process vespera = start_vespera(x, terminal.path());
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  std::this_thread::sleep_for(300ms);  // into the title fades, which poll after each redraw
  std::string keys;
  for (int i = 0; i < 10'000; ++i) keys += " a";
  ASSERT_TRUE(x.xdotool("key --delay 0" + keys));
  // The queue holds 15 keys; the fades take one per poll and let the rest go.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(vespera.running());
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto r = vespera.wait(10);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, quit_text) << "the Escape after the storm still found room";
}

TEST(ProgramFaultsInX, ASilentStandardInputKeepsTheWindowAliveAndClosingItEnds) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  test::SilentPipe input;  // redirected: the first poll waits for a byte that never comes
  test::Process vespera = start_vespera(x, input.read_end());
  const std::string id = test::find_window(x, "vespera");
  test::XWindow window(x, id);
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(500ms);
  // Still answering its window: a new size is drawn anew, the fan filling it.
  window.resize(640, 480);
  int fan_colors = 0;
  test::wait_until(
      [&] {
        const std::vector<std::uint32_t> shown = window.pixels({640, 480});
        const std::set<std::uint32_t> seen(shown.begin(), shown.end());
        fan_colors = 0;
        for (int i = 32; i <= 72; ++i) fan_colors += seen.count(to_argb(default_palette[i]) & 0xFFFFFF) ? 1 : 0;
        return fan_colors >= 20;
      },
      5);
  EXPECT_GE(fan_colors, 20) << "of the fan's 41 colors";
  ASSERT_TRUE(test::close_window(x, id));
  const auto r = vespera.wait(10);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(ProgramFaultsInX, TheServerGoingAwayEndsWithTheProgramsOwnReport) {
  VESPERA_REQUIRE_XVFB();
  // SIGTERM is the server's end at a logout, SIGKILL its crash.
  for (const int how : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(how));
    test::XServer x;
    ASSERT_TRUE(x.ready());
    test::PseudoTerminal terminal;
    test::Process vespera = start_vespera(x, terminal.path());
    ASSERT_FALSE(test::find_window(x, "vespera").empty());
    std::this_thread::sleep_for(500ms);
    x.stop(how);
    const auto r = vespera.wait(10);
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vespera: the connection to the display was lost; the show ends\n") << "and nothing of Xlib's";
  }
}

}  // namespace
}  // namespace vespera
