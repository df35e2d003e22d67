// The real-time host: its window and keyboard in a real X server, its pace and pauses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sdl/sdl_host.hpp"
#include "platform/viewport.hpp"
#include "sequence/intro.hpp"
#include "xvfb.hpp"

namespace vespera {
namespace {

TEST(Viewport, LargestCentredFourToThree) {
  struct Case {
    int w, h;
    Rect expected;
  };
  // The height or the width limits the picture and the rest is split into margins, rounded down:
  // 200 high allows 266 wide, and (321 - 266) / 2 gives 27. A window without width gives an empty
  // rectangle.
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {800, 1000, {0, 200, 800, 600}},
      {321, 200, {27, 0, 266, 200}},
      {0, 100, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_4_3(c.w, c.h), c.expected) << c.w << "x" << c.h;
  // Whole multiples only, rounded down: 1440 / 320 is 4.5 and gives 4.
  EXPECT_EQ(prescale_factor(320, 1440), 4);
  EXPECT_EQ(prescale_factor(200, 1080), 5);
  EXPECT_EQ(prescale_factor(320, 200), 1);
}

// A machine on the real-time host, in the window of the given X display.
struct RealMachine {
  explicit RealMachine(const std::string& display) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Members are built in this order, and it matters: host is taken from sdl, and m is built on
  // host.
  SdlHost sdl;
  Host host = sdl.host();
  Machine m{host};

  // Started, in the graphics mode, reading the keyboard whatever the test's stdin is.
  void start() {
    m.system.init_system();
    m.system.input = InputKind::console;
    m.screen.set_graphics_mode();
  }
};

TEST(SdlHostInX, RealKeyPressesBecomePcKeys) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  RealMachine r(x.display());
  r.start();
  r.m.host.display.present();
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera$' windowfocus --sync"));
  ASSERT_TRUE(x.xdotool("key --delay 20 Escape F1 shift+Tab a ctrl+c Up KP_Up shift F11 alt+Return space"));
  std::vector<KeyString> keys;
  // The deadline ends the wait when keys get lost, so the test fails instead of hanging.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (keys.size() < 8 && std::chrono::steady_clock::now() < until) {
    const KeyString k = r.m.system.poll_key();
    if (!k.empty()) keys.push_back(k);
    r.m.host.time.charge(units_per_second / 1000);
  }
  // Eleven presses give eight keys. Space was pressed last, so its place right after the two Ups
  // shows that Shift, F11 and Alt+Enter queued nothing between them.
  const std::vector<KeyString> expected = {
      KeyString::byte(27), KeyString::extended(59), KeyString::extended(15), KeyString::byte('a'),
      KeyString::byte(3),  KeyString::extended(72), KeyString::extended(72), KeyString::byte(' '),
  };
  EXPECT_EQ(keys, expected) << "Shift gives nothing; F11 and Alt+Enter belong to the window";
}

TEST(SdlHostInX, PausesLastTheirTicksAndAKeyEndsThem) {
  VESPERA_REQUIRE_XVFB();
  test::XServer x;
  ASSERT_TRUE(x.ready());
  RealMachine r(x.display());
  r.start();
  const auto t0 = std::chrono::steady_clock::now();
  r.m.system.pause_seconds(1);
  const double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(one, 0.90);
  EXPECT_LT(one, 1.30);

  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera$' windowfocus --sync"));
  // The key has to come from a second thread, because this one is held in pause_seconds until it
  // arrives.
  std::thread presser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.xdotool("key shift");
  });
  const auto t1 = std::chrono::steady_clock::now();
  r.m.system.pause_seconds(0);
  const double keyed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  presser.join();
  // The lower limit shows that a pause of 0 waits for the key and does not return at once.
  EXPECT_GT(keyed, 0.2);
  EXPECT_LT(keyed, 3.0);
  EXPECT_EQ(r.m.system.poll_key(), KeyString::none()) << "Shift ends the pause and queues nothing";
}

}  // namespace
}  // namespace vespera
