#pragma once
// The platform layer: what the intro's PC gave it, as a few small interfaces.
// The core talks to the host only through these. The window's real-time SDL host, the
// page's web host and the virtual host of the tests and the renderer implement them;
// the travel host of --start runs the show silently on a virtual host up to its scene,
// then passes them on to the real host.
#include <cstdint>
#include <optional>
#include <string>

#include "base/keys.hpp"
#include "base/pace.hpp"
#include "screen/screen_state.hpp"

namespace vespera {

// The routines that the timer and the keyboard run asynchronously to the script.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // One system tick has passed (1193180 / 65536 Hz)
  virtual void system_tick() = 0;
  // A key went down (also Shift, Ctrl, Alt, the lock keys and auto-repeat)
  virtual void key_down() = 0;
  // One music tick has passed (1193180 / 2048 Hz), while the player runs; true when
  // the tick is passed on to the system tick as well
  virtual bool music_tick() = 0;
};

// The VGA card and monitor.
class Display {
 public:
  virtual ~Display() = default;
  // Make sure the screen can be shown; throws error 5 when no display can be opened
  virtual void open(const ScreenState& screen) = 0;
  // Show the screen as it is now (the hosts also present on their own while time passes)
  virtual void present() = 0;
  // Has a screen been opened?
  virtual bool is_open() const = 0;
  // The screen has switched to another mode or text grid
  virtual void mode_changed(const ScreenState& screen) = 0;
};

// Timer channel 2 and the speaker gate. Only the music player drives it, and always
// with the music tick held off (from within the tick, or between hold_ticks and
// release_ticks), so a host may keep its tone state on the tick's thread unlocked.
class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;
  // Program the square wave to 1193180 / divisor Hz
  virtual void set_divisor(std::uint16_t divisor) = 0;
  // Connect or disconnect the speaker
  virtual void set_speaker(bool on) = 0;
};

// The timer interrupts, the system tick and the machine's speed.
class TimeBase {
 public:
  virtual ~TimeBase() = default;
  // Connect the routines that ticks and key-downs run
  virtual void attach(EventSink& sink) = 0;
  // Disconnect them: once it returns, no thread of the host reaches the sink again.
  // Detaching twice, or without a sink, does nothing.
  virtual void detach() = 0;
  // The work just done took this long on the show's PC
  virtual void charge(ClockUnits cost) = 0;
  // Deliver every tick and key event that is due by now
  virtual void deliver_due_events() = 0;
  // Let time pass until at least one event has been delivered: a system tick, a music
  // tick (on whichever thread the host runs them) or a key-down
  virtual void wait_for_event() = 0;
  // Start or stop the music ticks (the timer raised to the music rate, or back)
  virtual void set_music_ticks(bool running) = 0;
  // Hold the music tick off, and let it run again: the player's one indivisible step
  virtual void hold_ticks() = 0;
  virtual void release_ticks() = 0;
};

// The BIOS keyboard queue.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Take the oldest waiting key without waiting
  virtual std::optional<KeyCode> take_key() = 0;
};

// DOS standard input and output, and the text console the program was started from.
class Console {
 public:
  virtual ~Console() = default;
  // Is standard input the keyboard?
  virtual bool input_is_terminal() = 0;
  // Is standard output a terminal?
  virtual bool output_is_terminal() = 0;
  // Read one byte of standard input, waiting for it; nothing at end of input
  virtual std::optional<std::uint8_t> read_input_byte() = 0;
  // Leave the final text screen on the console (rows down to the cursor)
  virtual void show_final_screen(const ScreenState& screen) = 0;
  // Write an error report (UTF-8) to standard error
  virtual void write_error(const std::string& utf8) = 0;
};

// One host: the five services together.
struct Host {
  Display& display;
  ToneGenerator& tone;
  TimeBase& time;
  Keyboard& keyboard;
  Console& console;
};

}  // namespace vespera
