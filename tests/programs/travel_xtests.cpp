// vespera's travel through the show in a real X server, with real key presses: --start,
// PageDown, PageUp and Home, in a Pause and while a tune holds the show, the window's
// title naming the scene, and the first frame after a jump the whole run's screen there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "xvfb.hpp"
// After xvfb.hpp, which orders the Xlib headers.
#include "x_window.hpp"

namespace vespera {
namespace {

// The window against a still, looked at again for up to a second: the frame a step
// leads to may be presented a moment after the title names the scene.
test::PictureMatch match_within_a_second(test::XWindow& shown, const test::PngImage& still) {
  test::PictureMatch m;
  test::wait_until(
      [&] {
        m = test::compare_with_still(shown, still, 0, 0);
        return m.colored > 0 && m.differing == 0;
      },
      1);
  return m;
}

// The window's title as window managers read it.
std::string title_of(const test::XServer& x, const std::string& window_id) {
  return test::XWindow(x, window_id).title();
}

struct Vespera {
  Vespera(const test::XServer& x, const std::vector<std::string>& options, const std::string& cwd)
      : process(argv(options), env(x), terminal.path(), test::Stream::captured(), test::Stream::captured(), {}, -1,
                cwd) {}
  static std::vector<std::string> argv(const std::vector<std::string>& options) {
    // Standard output is no terminal here: without --no-hold the final screen would wait.
    std::vector<std::string> a{test::binary("vespera"), "--no-hold"};
    a.insert(a.end(), options.begin(), options.end());
    return a;
  }
  static test::EnvChanges env(const test::XServer& x) {
    return {{"DISPLAY", x.display()},
            {"SDL_VIDEODRIVER", std::nullopt},
            {"SDL_AUDIODRIVER", "dummy"},
            {"VESPERA_DEBUG", std::nullopt},
            {"VESPERA_VIDEO", std::nullopt}};
  }
  test::PseudoTerminal terminal;
  test::Process process;
};

const std::string quit_text = "\nQu¡TTeR!!!\n\n";

class TravelInX : public test::XServerTest {};

TEST_F(TravelInX, KeysStepThroughTheScenesInAPauseAndWhileATuneHoldsTheShow) {
  char dir_template[] = "/tmp/vespera-travel-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  // The party screen begins with the screen story_one leaves, and its first jingle holds
  // the show there for 1.4 s.
  const std::string still = dir + "/still.png";
  ASSERT_EQ(test::run_process({test::binary("vespera-render"), "--quiet", "--stop-after", "story_one", "--shot",
                               "story_one=" + still},
                              {}, 60)
                .status,
            0);
  Vespera vespera(x, {"--start", "story_one"}, dir);
  const std::string window = test::find_window(x, "vespera");
  ASSERT_FALSE(window.empty());
  const auto titled = [&](const std::string& scene) {
    return test::wait_until([&] { return title_of(x, window) == "vespera \u2014 " + scene; }, 10);
  };
  const auto press = [&](const std::string& key) {
    return x.xdotool("search --name '^vespera( |$)' windowfocus key " + key);
  };
  ASSERT_TRUE(titled("3/11 story one")) << title_of(x, window);
  // A Pause holds the show; PageDown ends it there and goes on at the next scene.
  ASSERT_TRUE(press("Pause"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(press("Next"));
  ASSERT_TRUE(titled("4/11 party screen")) << title_of(x, window);
  // The first frame there: the whole run's screen at the scene's start, in the window
  // and as F12 saves it.
  // (At the first size, 960x720, every screen pixel's centre is exact.)
  test::XWindow shown(x, window);
  const test::PngImage at_start = test::read_png(still);
  const test::PictureMatch m = match_within_a_second(shown, at_start);
  EXPECT_GT(m.colored, 500);
  EXPECT_EQ(m.differing, 0) << "of " << m.compared;
  ASSERT_TRUE(press("F12"));
  ASSERT_TRUE(test::wait_until(
      [&] { return vespera.process.err_so_far().find("saved as vespera-0001.png") != std::string::npos; }, 5));
  EXPECT_EQ(test::read_file(dir + "/vespera-0001.png"), test::read_file(still));
  // The jingle still holds the show: PageDown leaves it too.
  ASSERT_TRUE(press("Next"));
  ASSERT_TRUE(titled("5/11 story two")) << title_of(x, window);
  // PageUp in a scene's first 2 s: the scene before; after them, this scene's start.
  ASSERT_TRUE(press("Prior"));
  ASSERT_TRUE(titled("4/11 party screen")) << title_of(x, window);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(press("Prior"));
  ASSERT_TRUE(titled("4/11 party screen")) << title_of(x, window);
  ASSERT_TRUE(press("Home"));
  ASSERT_TRUE(test::wait_until(
      [&] {
        const std::string t = title_of(x, window);
        return t.find(" 1/11 ") != std::string::npos || t.find(" 2/11 ") != std::string::npos;
      },
      10))
      << title_of(x, window);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(press("Escape"));
  const auto result = vespera.process.wait(30);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, quit_text) << "no window key reached the show";
  std::system(("rm -rf " + dir).c_str());
}

// Forwards and backwards, from --start on: the window and the show it left must not carry
// a palette, a mode or pixels into the new run. Each checked scene begins with a screen
// that holds still for about a second (a pause or a tune), long enough to be read back.
TEST_F(TravelInX, EveryJumpsFirstFrameIsTheWholeRunsScreenAtTheScenesStart) {
  char dir_template[] = "/tmp/vespera-travel-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  // A scene starts with the screen the one before it leaves.
  const std::map<std::string, std::string> starts = {{"color_sweeps", "story_two"},
                                                     {"first_tune", "color_sweeps"},
                                                     {"between_parts", "first_tune"},
                                                     {"logo_and_credits", "lucky_star"}};
  std::vector<std::string> shots{test::binary("vespera-render"), "--quiet"};
  for (const auto& [scene, before] : starts) shots.push_back("--shot=" + before + "=" + dir + "/" + scene + ".png");
  ASSERT_EQ(test::run_process(shots, {}, 60).status, 0);
  struct Step {
    const char* key;  // nullptr: the --start itself
    const char* title;
    const char* scene;  // the first frame checked when given
  };
  const std::vector<Step> steps = {
      {nullptr, "7/11 first tune", "first_tune"},
      {"Next", "8/11 between parts", "between_parts"},
      {"Prior", "7/11 first tune", "first_tune"},  // in the first 2 s: the scene before
      {"Prior", "6/11 color sweeps", "color_sweeps"},
      {"Next", "7/11 first tune", nullptr},
      {"Next", "8/11 between parts", nullptr},
      {"Next", "9/11 lucky star", nullptr},
      {"Next", "10/11 logo and credits", "logo_and_credits"},
      {"Next", "11/11 greetings and farewell", nullptr},
      {"Prior", "10/11 logo and credits", "logo_and_credits"},  // back from the last scene
  };
  Vespera vespera(x, {"--start", "first_tune", "--mute"}, dir);
  const std::string window = test::find_window(x, "vespera");
  ASSERT_FALSE(window.empty());
  test::XWindow shown(x, window);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.key != nullptr ? step.key : "--start") + " to " + step.title);
    if (step.key != nullptr) {
      ASSERT_TRUE(x.xdotool(std::string("search --name '^vespera( |$)' windowfocus key ") + step.key));
    }
    ASSERT_TRUE(
        test::wait_until([&] { return title_of(x, window) == std::string("vespera \u2014 ") + step.title; }, 10))
        << title_of(x, window);
    if (step.scene == nullptr) continue;
    const test::PngImage at_start = test::read_png(dir + "/" + step.scene + ".png");
    const test::PictureMatch m = match_within_a_second(shown, at_start);
    EXPECT_GT(m.colored, 0);
    EXPECT_EQ(m.differing, 0) << "of " << m.compared;
  }
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto result = vespera.process.wait(30);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, quit_text);
  std::system(("rm -rf " + dir).c_str());
}

TEST_F(TravelInX, PageDownLeavesTheTurningStar) {
  Vespera vespera(x, {"--start", "lucky_star", "--mute"}, "");
  const std::string window = test::find_window(x, "vespera");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(test::wait_until([&] { return title_of(x, window) == "vespera \u2014 9/11 lucky star"; }, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Next"));
  ASSERT_TRUE(test::wait_until([&] { return title_of(x, window) == "vespera \u2014 10/11 logo and credits"; }, 10))
      << title_of(x, window);
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto result = vespera.process.wait(30);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, quit_text);
}

// A close (the window manager's WM_DELETE_WINDOW) and the ending signals amid a storm of
// scene keys: the program ends at once with status 0, whatever a jump is doing. Each is
// sent at a few moments into the storm, as a race may be lost only now and then.
TEST_F(TravelInX, AnEndingOutranksAStormOfJumps) {
  struct Ending {
    const char* name;
    int signal_number;  // 0: the window's close
  };
  const std::vector<Ending> endings = {{"close", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  std::vector<std::string> storm{"/usr/bin/xdotool", "key", "--delay", "1"};
  for (int i = 0; i < 40; ++i) storm.insert(storm.end(), {"Next", "Home"});
  for (const Ending& ending : endings) {
    for (const int after_ms : {20, 50, 80}) {
      SCOPED_TRACE(std::string(ending.name) + " " + std::to_string(after_ms) + " ms into the storm");
      Vespera vespera(x, {"--mute", "--keys", "window"}, "");
      const std::string window = test::find_window(x, "vespera");
      ASSERT_FALSE(window.empty());
      ASSERT_TRUE(x.xdotool("windowfocus --sync " + window));
      test::Process keys(storm, {{"DISPLAY", x.display()}});
      std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
      if (ending.signal_number == 0) {
        ASSERT_TRUE(test::close_window(x, window));
      } else {
        kill(vespera.process.pid(), ending.signal_number);
      }
      const auto result = vespera.process.wait(5);
      keys.wait(10);
      EXPECT_FALSE(result.timed_out) << "still running 5 s after the ending";
      EXPECT_EQ(result.status, 0) << result.err;
    }
  }
}

}  // namespace
}  // namespace vespera
