// Start-up, key polling, pauses, the way out and error reports, on the virtual host.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "system/pause.hpp"

namespace vespera {
namespace {

using test::key_a;
using test::key_escape;
using test::key_f1;
using test::key_shift;
using test::VirtualMachine;

// The counts are n * 18.2 rounded to the nearest whole tick, taken over the whole pause and not
// second by second: 3 gives 54.6 and so 55, where three pauses of 1 would take 54. An empty result
// means that the length has no tick count, as for zero, negative numbers and 131072.
TEST(Pause, TickCounts) {
  struct Case {
    std::int32_t n;
    std::optional<std::uint32_t> ticks;
  };
  const Case cases[] = {{1, 18},
                        {2, 36},
                        {3, 55},
                        {4, 73},
                        {5, 91},
                        {8, 146},
                        {131071, 2385492},
                        {0, std::nullopt},
                        {-1, std::nullopt},
                        {131072, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(pause_ticks(c.n), c.ticks) << c.n;
}

// Two flags carry a pause: waiting says that it is still on, counting that ticks may end it. For n
// = 1 the 18th tick clears both. For n = 0 counting stays off, so ticks pass without effect until
// a key comes. The same state is used again on purpose, since begin_pause must work on what an
// earlier pause left.
TEST(Pause, StateMachine) {
  PauseState p;
  begin_pause(p, 1);
  EXPECT_TRUE(p.waiting && p.counting);
  for (int i = 0; i < 17; ++i) on_system_tick(p);
  EXPECT_TRUE(p.waiting);
  on_system_tick(p);
  EXPECT_FALSE(p.waiting || p.counting);

  begin_pause(p, 0);
  EXPECT_TRUE(p.waiting && !p.counting);
  for (int i = 0; i < 1000; ++i) on_system_tick(p);
  EXPECT_TRUE(p.waiting);
  on_key_down(p);
  EXPECT_FALSE(p.waiting || p.counting);
  on_key_down(p);  // between pauses a key changes nothing
  EXPECT_FALSE(p.waiting);
}

// How many system ticks a pause of n seconds takes on the virtual host, no key pressed.
std::uint64_t ticks_of_pause(std::int32_t n, double start_seconds) {
  VirtualMachine vm;
  std::uint64_t ticks = 0;
  vm.run([&](Machine& m) {
    // Moves the clock to the chosen start first; the tick count is read after that, so ticks from
    // the lead-in are not taken for the pause's own.
    m.host.time.charge(static_cast<ClockUnits>(start_seconds * units_per_second));
    const auto before = vm.vh.system_ticks();
    m.system.pause_seconds(n);
    ticks = vm.vh.system_ticks() - before;
  });
  return ticks;
}

TEST(Pause, LastsItsTicksWhereverItStarts) {
  // The starts lie at different distances from the next tick, which must not change the number of
  // ticks waited.
  for (const double start : {0.0, 0.01, 0.05, 1.234}) {
    EXPECT_EQ(ticks_of_pause(1, start), 18u) << start;
    EXPECT_EQ(ticks_of_pause(2, start), 36u) << start;
  }
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    const double t0 = vm.vh.seconds();
    m.system.pause_seconds(1);
    const double d = vm.vh.seconds() - t0;
    // The first tick may come at once or almost a full tick later, so 18 ticks last between 17 and
    // 18 tick lengths: 17 / 18.2 = 0.934 s to 18 / 18.2 = 0.989 s.
    EXPECT_GT(d, 0.93);
    EXPECT_LE(d, 0.99);
  });
}

TEST(Pause, KeysEndItAndStayQueued) {
  struct Case {
    const char* what;
    std::int32_t n;
    double press_at;
    PhysicalKey key;
    double ends_at;
    KeyString next_poll;
  };
  // The timed cases press their key well before the ticks would run out, at 0.5 s of about 0.99
  // and at 1.0 s of about 1.98, so the end can only come from the key.
  const Case cases[] = {
      {"Escape ends a pause and is still waiting", 1, 0.5, key_escape, 0.5, KeyString::byte(27)},
      {"pause 0 waits for a key however long", 0, 100.0, key_a, 100.0, KeyString::byte('a')},
      {"pause -1 waits for a key too", -1, 7.0, key_f1, 7.0, KeyString::extended(59)},
      {"Shift alone ends it and leaves nothing to poll", 2, 1.0, key_shift, 1.0, KeyString::none()},
  };
  for (const Case& c : cases) {
    VirtualMachine vm;
    vm.vh.press_at(c.press_at, c.key);
    vm.run([&](Machine& m) {
      m.system.pause_seconds(c.n);
      // The tolerance is far below one tick of about 0.055 s: the pause ends at the key press
      // itself and not at the tick after it.
      EXPECT_NEAR(vm.vh.seconds(), c.ends_at, 1e-6) << c.what;
      // Ending the pause does not use up the key. The first poll gets it, or nothing for Shift,
      // which has no character, and the second shows that it was queued just once.
      EXPECT_EQ(m.system.poll_key(), c.next_poll) << c.what;
      EXPECT_EQ(m.system.poll_key(), KeyString::none()) << c.what;
    });
    EXPECT_EQ(vm.status, 0) << c.what;
  }
}

TEST(Pause, KeysTypedBeforeItDoNotShortenIt) {
  VirtualMachine vm;
  vm.vh.press_at(0.1, key_a);
  vm.vh.press_at(0.2, key_escape);
  vm.run([&](Machine& m) {
    // Half a second passes before the pause, so both keys are already queued when it begins. Only
    // a key that goes down during the pause ends it.
    m.host.time.charge(units_per_second / 2);
    const auto before = vm.vh.system_ticks();
    m.system.pause_seconds(1);
    EXPECT_EQ(vm.vh.system_ticks() - before, 18u);
    EXPECT_EQ(m.system.poll_key(), KeyString::byte('a'));
    EXPECT_EQ(m.system.poll_key(), KeyString::byte(27));
  });
}

TEST(PollKey, OneKeyPerPollOldestFirst) {
  VirtualMachine vm;
  vm.vh.press_at(0.0, key_a);
  vm.vh.press_at(0.0, key_f1);
  vm.vh.press_at(0.0, key_escape);
  vm.vh.press({0, {0x46, true}, {false, true}});      // Ctrl+Break: dropped
  // The second modifier flag is Ctrl. This key arrives as byte 3 and the program runs on.
  vm.vh.press_at(0.0, {0x2E, false}, {false, true});  // Ctrl+C: an ordinary key
  vm.run([&](Machine& m) {
    m.host.time.charge(1);
    EXPECT_EQ(m.system.poll_key(), KeyString::byte('a'));
    EXPECT_EQ(m.system.poll_key(), KeyString::extended(59));
    EXPECT_EQ(m.system.poll_key(), KeyString::byte(27));
    EXPECT_EQ(m.system.poll_key(), KeyString::byte(3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.system.poll_key(), KeyString::none());
  });
}

TEST(PollKey, RedirectedInputReadsOneBytePerPollAndEndsAtItsEnd) {
  VirtualMachine vm;
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the \x1b escape.
  vm.vh.set_input(
      "\x1b"
      "b");
  vm.vh.press_at(0.0, key_a);  // the keyboard is not read
  // Counted outside the lambda, because the third poll ends the program from within and nothing
  // after it in there runs.
  int polls = 0;
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    EXPECT_EQ(m.system.poll_key(), KeyString::byte(27));
    ++polls;
    EXPECT_EQ(m.system.poll_key(), KeyString::byte('b'));
    ++polls;
    m.system.poll_key();
    ADD_FAILURE() << "the poll at the end of input returned";
  });
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(vm.status, 0);
  EXPECT_EQ(vm.screen().mode, Mode::text) << "the shutdown ran";
}

TEST(ExitProgram, ShutdownLeavesTheTextScreenOnTheConsole) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    m.screen.set_text_mode(80, 25);
    m.screen.set_text_color(3);
    m.screen.print_line("FAREWELL ·"_cp);
    // No line end follows, yet the console text below closes this row with one. Blanks to the
    // right of the text and the empty rows under it are left out.
    m.screen.print_text("HALF"_cp);
    m.system.exit_program();
  });
  EXPECT_EQ(vm.status, 0);
  EXPECT_EQ(vm.vh.final_text(), "FAREWELL ·\nHALF\n");
  EXPECT_TRUE(vm.screen().cursor_visible);
}

TEST(ErrorReport, GermanMessagePlaceAndStatusOne) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    m.screen.move_cursor(5, 7);
    m.screen.print_text("X"_cp);
    // Row 30 is refused, which ends the run; the report names the call and the value after the
    // general message.
    m.screen.move_cursor(30);
  });
  EXPECT_EQ(vm.status, 1);
  EXPECT_EQ(vm.vh.error_text(), "Unzulässiger Funktionsaufruf\nmove_cursor: row 30\n");
  // Not both terminals: no prompt and no wait; the shutdown switched back to the console's mode.
  EXPECT_EQ(vm.screen().mode, Mode::text);
  EXPECT_EQ(vm.vh.final_text(), "");
}

TEST(ErrorReport, OnTheScreenWithPromptAndOneKeyWaitOnATerminal) {
  VirtualMachine vm;
  vm.vh.set_terminals(true, true);
  vm.vh.press_at(30.0, key_shift);  // no character: the wait goes on
  vm.vh.press_at(42.0, key_a);
  ScreenState seen{};
  // Keeps a copy of the screen at every present, so that after the run the last one shown, with
  // report and prompt, can still be examined.
  vm.watch.present = [&](ClockUnits) { seen = vm.screen(); };
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    m.screen.set_text_mode(80, 25);
    // Leaves the cursor in the middle of row 3 after the text, so the report has to start on a new
    // row, row 4.
    m.screen.move_cursor(3, 5);
    m.screen.print_text("ab"_cp);
    // Color 40 is refused because the screen is in text mode; in graphics mode higher colors are
    // in use.
    m.screen.set_text_color(40);
  });
  EXPECT_EQ(vm.status, 1);
  // Shift at 30 s would have ended a pause, but this wait needs a key with a character and goes on
  // to the one at 42 s.
  EXPECT_NEAR(vm.vh.seconds(), 42.0, 0.1) << "waited for the key";
  EXPECT_EQ(test::text_row(seen, 4).substr(0, 28), "Unzul\x84ssiger Funktionsaufruf");
  EXPECT_EQ(test::text_row(seen, 5).substr(0, 37), "set_text_color: color 40 in text mode");
  // Split for the same reason as the input above: c is a hexadecimal digit. The screen holds one
  // byte per character, so the 38 characters fill 38 cells.
  EXPECT_EQ(test::text_row(seen, 6).substr(0, 38),
            "Beliebige Taste zum Fortsetzen dr\x81"
            "cken");
  EXPECT_EQ(vm.vh.final_text(),
            "\n\n    ab\nUnzulässiger Funktionsaufruf\nset_text_color: color 40 in text mode\n"
            "Beliebige Taste zum Fortsetzen drücken\n");
}

TEST(ErrorReport, NoDisplayReportsErrorFive) {
  VirtualMachine vm;
  // Has to be set before the run, since the intro's switch to graphics mode is what fails.
  vm.vh.set_display_available(false);
  vm.run([&](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.status, 1);
  EXPECT_EQ(vm.vh.error_text(), "Unzulässiger Funktionsaufruf\nset_graphics_mode: no display could be opened\n");
}

}  // namespace
}  // namespace vespera
