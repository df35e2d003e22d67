// SDL's events as the real-time host reads them, the same for the show and the pause.
#include <gtest/gtest.h>

#include "platform/sdl/window_events.hpp"
#include "platform/viewer_pause.hpp"
#include "sdl_event_fixtures.hpp"

namespace vespera {
namespace {

// Hands hand-made SDL events to classify_window_event and checks what comes back: the kind, and
// with it the key, modifiers, repeat flag or sound. The events are plain values from the two
// helpers here or from key_event, and are passed straight to the classifier without going through
// SDL's queue. One table covers the kinds; the other tests look at the fields that a key or sound
// event carries besides its kind.
SDL_Event window_event(Uint8 what) {
  SDL_Event e{};
  // The type says which member of the SDL_Event union counts: with SDL_WINDOWEVENT it is e.window,
  // whose event field then tells a close from a resize.
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// Sets nothing but the type, so it suits only events whose kind follows from the type alone, such
// as SDL_QUIT or SDL_KEYUP.
SDL_Event of_type(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

TEST(WindowEvents, EachEventIsReadOnce) {
  using Kind = WindowEvent::Kind;
  struct Case {
    // Printed on failure, as all rows fail at the same source line.
    const char* what;
    SDL_Event event;
    Kind kind;
  };
  // Modifiers and repeats matter as much as the key. Enter is an ordinary key until Alt is held;
  // Pause is the viewer's on its first press only, and with Ctrl or as a repeat it is an ordinary
  // key; F11 and F10 keep their kind when repeating.
  const Case cases[] = {
      {"quit", of_type(SDL_QUIT), Kind::close},
      {"close button", window_event(SDL_WINDOWEVENT_CLOSE), Kind::close},
      {"resized", window_event(SDL_WINDOWEVENT_RESIZED), Kind::window},
      {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), Kind::window},
      {"textures lost", of_type(SDL_RENDER_TARGETS_RESET), Kind::window},
      {"device lost", of_type(SDL_RENDER_DEVICE_RESET), Kind::window},
      {"mouse", of_type(SDL_MOUSEMOTION), Kind::pointer},
      {"mouse button", of_type(SDL_MOUSEBUTTONDOWN), Kind::none},
      {"key up", of_type(SDL_KEYUP), Kind::none},
      {"F11", key_event(SDL_SCANCODE_F11), Kind::fullscreen},
      {"F11 repeating", key_event(SDL_SCANCODE_F11, KMOD_NONE, 1), Kind::fullscreen},
      {"Alt+Enter", key_event(SDL_SCANCODE_RETURN, KMOD_LALT), Kind::fullscreen},
      {"Alt+keypad Enter", key_event(SDL_SCANCODE_KP_ENTER, KMOD_RALT), Kind::fullscreen},
      {"Enter", key_event(SDL_SCANCODE_RETURN), Kind::key},
      {"F12", key_event(SDL_SCANCODE_F12), Kind::screenshot},
      {"Pause", key_event(SDL_SCANCODE_PAUSE), Kind::viewer_pause},
      {"Pause repeating", key_event(SDL_SCANCODE_PAUSE, KMOD_NONE, 1), Kind::key},
      {"Ctrl+Pause is Ctrl+Break", key_event(SDL_SCANCODE_PAUSE, KMOD_LCTRL), Kind::key},
      {"a", key_event(SDL_SCANCODE_A), Kind::key},
      {"a key the PC lacks", key_event(SDL_SCANCODE_AUDIOPLAY), Kind::key},
      {"mute", key_event(SDL_SCANCODE_MUTE), Kind::sound},
      {"media mute", key_event(SDL_SCANCODE_AUDIOMUTE), Kind::sound},
      {"volume down", key_event(SDL_SCANCODE_VOLUMEDOWN), Kind::sound},
      {"volume up", key_event(SDL_SCANCODE_VOLUMEUP), Kind::sound},
      {"F8", key_event(SDL_SCANCODE_F8), Kind::sound},
      {"F9", key_event(SDL_SCANCODE_F9), Kind::sound},
      {"F10 repeating", key_event(SDL_SCANCODE_F10, KMOD_NONE, 1), Kind::sound},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_window_event(c.event).kind, c.kind) << c.what;
}

TEST(WindowEvents, AKeyComesWithItsPcKeyAndModifiers) {
  const WindowEvent a = classify_window_event(key_event(SDL_SCANCODE_A, KMOD_LSHIFT, 1));
  // The key is optional, so the test must stop here if it is empty: the next line dereferences it.
  ASSERT_TRUE(a.key);
  EXPECT_EQ(*a.key, (PhysicalKey{0x1E, false}));
  EXPECT_TRUE(a.mods.shift);
  EXPECT_TRUE(a.repeat);
  // The table above gives this same event the kind key, so the kind alone does not promise a key.
  EXPECT_FALSE(classify_window_event(key_event(SDL_SCANCODE_AUDIOPLAY)).key) << "counts as a press, gives no key";
  const WindowEvent pause = classify_window_event(key_event(SDL_SCANCODE_PAUSE));
  ASSERT_TRUE(pause.key);
  // The press that has the kind viewer_pause still carries its PC key.
  EXPECT_EQ(*pause.key, pause_key);
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// The kind sound covers three actions, so the sound field must tell them apart; each action has a
// function key as well as its volume or mute keys.
TEST(WindowEvents, EachSoundKeySaysWhich) {
  const struct {
    SDL_Scancode scancode;
    SoundKey sound;
  } cases[] = {
      {SDL_SCANCODE_MUTE, SoundKey::mute},  {SDL_SCANCODE_AUDIOMUTE, SoundKey::mute},
      {SDL_SCANCODE_F8, SoundKey::mute},    {SDL_SCANCODE_VOLUMEDOWN, SoundKey::quieter},
      {SDL_SCANCODE_F9, SoundKey::quieter}, {SDL_SCANCODE_VOLUMEUP, SoundKey::louder},
      {SDL_SCANCODE_F10, SoundKey::louder},
  };
  for (const auto& c : cases) {
    const WindowEvent w = classify_window_event(key_event(c.scancode));
    EXPECT_EQ(w.kind, WindowEvent::Kind::sound) << c.scancode;
    EXPECT_EQ(w.sound, c.sound) << c.scancode;
  }
}

}  // namespace
}  // namespace vespera
