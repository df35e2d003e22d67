#pragma once
// The system services of the script: start-up, key polling, pauses and the one way out.
#include <cstdint>
#include <string>

#include "base/keys.hpp"
#include "host/host.hpp"
#include "music/player.hpp"
#include "system/error_report.hpp"
#include "system/pause.hpp"

namespace vespera {

struct Screen;

enum class InputKind : std::uint8_t { console, redirected };

// Told around every call of poll_key (the renderer's shots and scripted keys).
class PollObserver {
 public:
  virtual ~PollObserver() = default;
  virtual void before_poll(std::uint64_t poll_number) = 0;  // numbered from 1
  virtual void after_poll(std::uint64_t poll_number, const KeyString& key) = 0;
};

// The system runs the start-up and shutdown steps of the screen and the player, and
// passes the host's music ticks on to the player.
struct System final : EventSink {
  System(Host& host, Screen& screen, MusicPlayer& player) : host(host), screen(screen), player(player) {}

  Host& host;
  Screen& screen;
  MusicPlayer& player;
  InputKind input = InputKind::console;
  PauseState pause{};
  bool pause_routines_armed = false;  // on_system_tick and on_key_down end pauses: from the first pause on
  bool shutdown_done = false;
  // An error's report or the shutdown has begun: the run is on its way out, and nothing
  // that comes now (a scene key) may take it anywhere else.
  bool ending = false;
  bool window_closed = false;    // the run ended because the window was closed
  std::uint64_t poll_count = 0;  // calls of poll_key so far
  PollObserver* poll_observer = nullptr;

  void init_system();
  KeyString poll_key();
  void pause_seconds(std::int32_t n);
  [[noreturn]] void exit_program();

  // The shutdown steps of exit_program, without ending the process; runs once. Last,
  // the system is detached from the host's ticks and keys.
  void run_shutdown();
  // Shows the report of a program error (screen and standard error), waits for a key
  // when standard input and output are both terminals, and runs the shutdown. Returns
  // the exit status, 1.
  int fail(const ProgramError& error);

  // The asynchronous routines.
  void system_tick() override;
  void key_down() override;
  bool music_tick() override;

 private:
  KeyString poll_keyboard();
  KeyString read_key();
  void show_report(Caption message, const std::string& place);
};

// Thrown by a host when the viewer closes the window or an ending signal comes: the
// program ends as exit_program does, with status 0.
struct WindowClosed {};

// Runs body (init_system and the show) and turns the ways out into an exit status:
// 0 from exit_program or a closed window, 1 after an error report.
template <class Body>
int run_program(System& system, Body&& body) {
  try {
    try {
      body();
      system.exit_program();
    } catch (const ProgramError& error) {
      return system.fail(error);
    }
  } catch (const ProgramExit& exit) {
    return exit.status;
  } catch (const WindowClosed&) {
    system.window_closed = true;
    system.run_shutdown();
    return 0;
  }
}

}  // namespace vespera
