#include "system/system.hpp"

#include <string>

#include "base/pace.hpp"
#include "screen/screen.hpp"

namespace vespera {

void System::init_system() {
  input = host.console.input_is_terminal() ? InputKind::console : InputKind::redirected;
  screen.start_display();
  player.start_up_step();
  host.time.attach(*this);
}

KeyString System::poll_keyboard() {
  for (;;) {
    const auto code = host.keyboard.take_key();
    if (!code) return KeyString::none();
    const KeyString key = key_string(*code);
    if (!key.empty()) return key;  // an entry for no known key (Ctrl+Break) is dropped
  }
}

KeyString System::poll_key() {
  const std::uint64_t n = ++poll_count;
  if (poll_observer != nullptr) poll_observer->before_poll(n);
  const KeyString key = read_key();
  if (poll_observer != nullptr) poll_observer->after_poll(n, key);
  return key;
}

KeyString System::read_key() {
  host.time.charge(cost::poll);
  if (input == InputKind::redirected) {
    const auto byte = host.console.read_input_byte();
    if (!byte) exit_program();
    return KeyString::byte(*byte);
  }
  return poll_keyboard();
}

void System::pause_seconds(std::int32_t n) {
  pause_routines_armed = true;
  // Ticks and keys that came before the pause are not part of it.
  host.time.deliver_due_events();
  begin_pause(pause, n);
  while (pause.waiting) host.time.wait_for_event();
}

void System::exit_program() {
  run_shutdown();
  throw ProgramExit{0};
}

void System::run_shutdown() {
  ending = true;
  if (shutdown_done) return;
  shutdown_done = true;
  player.shutdown_step();
  screen.restore_display();
  host.console.show_final_screen(screen.state);
  pause_routines_armed = false;
  host.time.detach();
}

void System::show_report(Caption message, const std::string& place) {
  if (screen.state.cursor_column > 1) screen.end_line();
  screen.print_line(message);
  screen.print_line(place);
  if (host.console.input_is_terminal() && host.console.output_is_terminal()) {
    screen.print_line(press_any_key);
    host.display.present();
    host.time.deliver_due_events();
    while (poll_keyboard().empty()) host.time.wait_for_event();
  }
}

int System::fail(const ProgramError& error) {
  ending = true;
  const Caption message = error_message(error.number);
  host.console.write_error(cp437_to_utf8(message) + "\n" + error.place + "\n");
  // Without a display there is no screen to show the report on: standard error has it.
  if (host.display.is_open()) {
    try {
      show_report(message, error.place);
    } catch (const ProgramError&) {
      // The screen could not show it; standard error has it.
    } catch (const WindowClosed&) {
      // Closing the window answers the key prompt.
    }
  }
  try {
    run_shutdown();
  } catch (const ProgramError&) {
  }
  return 1;
}

void System::system_tick() {
  if (pause_routines_armed) on_system_tick(pause);
}

void System::key_down() {
  if (pause_routines_armed) vespera::on_key_down(pause);
}

bool System::music_tick() { return player.music_tick(); }

}  // namespace vespera
