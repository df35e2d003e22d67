// The viewer's waits and the scene keys: what ends a wait, when the final screen is
// held, and a scene key kept until the host tells the show.
#include <gtest/gtest.h>

#include "platform/sdl/scene_step_keys.hpp"
#include "platform/sdl/viewer_waits.hpp"
#include "sdl_event_fixtures.hpp"

namespace vespera {
namespace {

// Feeds hand-made SDL key events through classify_window_event, the step that turns them into
// window events, and checks what the waits and the scene keys make of the result. The rules for
// ending a wait and holding the final screen are plain functions, tested by tables. SceneStepKeys
// keeps state between calls, so its test is one sequence in which the order of press, take and
// frame_shown matters.
WindowEvent key_press(SDL_Scancode sc, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  return classify_window_event(key_event(sc, mod, repeat));
}

TEST(ViewerWaits, AKeyPressEndsAWaitButNotARepeatNorAModifierAlone) {
  struct Case {
    const char* what;
    WindowEvent event;
    bool ends;
  };
  const Case cases[] = {
      {"a letter", key_press(SDL_SCANCODE_A), true},
      {"Escape", key_press(SDL_SCANCODE_ESCAPE), true},
      {"Pause again", key_press(SDL_SCANCODE_PAUSE), true},
      {"Ctrl+Pause, the show's Ctrl+Break", key_press(SDL_SCANCODE_PAUSE, KMOD_LCTRL), true},
      {"a key with no PC key", key_press(SDL_SCANCODE_APPLICATION), true},
      {"a letter held down", key_press(SDL_SCANCODE_A, KMOD_NONE, 1), false},
      {"Shift alone", key_press(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), false},
      {"right Ctrl alone", key_press(SDL_SCANCODE_RCTRL, KMOD_RCTRL), false},
      {"Alt alone", key_press(SDL_SCANCODE_LALT, KMOD_LALT), false},
      {"F11, the window's own", key_press(SDL_SCANCODE_F11), false},
      {"PageDown, a scene key", key_press(SDL_SCANCODE_PAGEDOWN), false},
      {"the pointer moved", WindowEvent{.kind = WindowEvent::Kind::pointer}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ends_wait(c.event), c.ends) << c.what;
}

TEST(ViewerWaits, TheFinalScreenIsHeldWhenAViewerCanBeAtTheWindow) {
  struct Case {
    FinalHold hold;
    const char* driver;
    bool output_is_terminal;
    bool keys_from_window;
    bool held;
  };
  // Under automatic each condition can refuse the hold alone: a terminal for the output, keys from
  // elsewhere, or a driver that shows no window. On and off override them all, as the dummy driver
  // held in one row and x11 not held in the last show.
  const Case cases[] = {
      {FinalHold::automatic, "x11", false, true, true},    {FinalHold::automatic, "wayland", false, true, true},
      {FinalHold::automatic, "x11", true, true, false},    // the terminal keeps the text
      {FinalHold::automatic, "x11", false, false, false},  // keys from standard input: nobody at the window
      {FinalHold::automatic, "dummy", false, true, false}, {FinalHold::automatic, "offscreen", false, true, false},
      {FinalHold::automatic, nullptr, false, true, false}, {FinalHold::on, "dummy", true, false, true},
      {FinalHold::off, "x11", false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wants_final_hold(c.hold, c.driver, c.output_is_terminal, c.keys_from_window), c.held)
        << static_cast<int>(c.hold) << " " << (c.driver != nullptr ? c.driver : "no driver") << " "
        << c.output_is_terminal << " " << c.keys_from_window;
  }
}

// A step passes through two stages: it is pending from the press until take(), and then its press
// time waits for the first frame. Here Home at 300 replaces PageUp at 200, so take() gives the
// beginning and the next frame reports 300.
TEST(SceneStepKeys, APressIsKeptUntilTakenAndItsFirstFrameTimedOnce) {
  SceneStepKeys keys;
  EXPECT_FALSE(keys.frame_shown());
  keys.press(key_press(SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 1), 100);  // held down: no new press
  EXPECT_FALSE(keys.pending());
  keys.press(key_press(SDL_SCANCODE_PAGEUP), 200);
  EXPECT_TRUE(keys.pending());
  EXPECT_FALSE(keys.frame_shown()) << "a frame before the step was taken is the old scene's";
  keys.press(key_press(SDL_SCANCODE_HOME), 300);
  EXPECT_EQ(keys.take(), SceneStep::beginning) << "the last press counts";
  // Taking the step empties it, so one press cannot move the show twice.
  EXPECT_FALSE(keys.take());
  EXPECT_EQ(keys.frame_shown(), 300);
  // The time is handed out once; later frames of the same scene report nothing.
  EXPECT_FALSE(keys.frame_shown());
}

}  // namespace
}  // namespace vespera
