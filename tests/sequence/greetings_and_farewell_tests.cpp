// The greetings and the farewell screen the show ends on.
#include <gtest/gtest.h>

#include "build_settings.hpp"
#include "scene_checks.hpp"

namespace vespera {
namespace {

using test::cell_color;
using test::row_shows;
using test::run_with_escape_in;
using test::SceneRun;
using test::VirtualMachine;

TEST(GreetingsAndFarewell, TheShowEndsOnTheFarewellScreen) {
  VirtualMachine vm;
  ScreenState before_text{};
  vm.watch.mode = [&](ClockUnits, const ScreenState& s) {
    if (s.mode == Mode::text && s.columns == 80) return;
    before_text = s;
  };
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.status, 0);
  // The board line is on row 6, after 35 spaces. The line ends after it leave row 7 empty and the
  // cursor on row 8, which the next check confirms.
  EXPECT_EQ(vm.vh.final_text(), "\nBye!!!          HoPe you eNJoyeD ¡T!!!\n\nFoR THe LaTeST SCeNe ReLaTeD STuFF:\n\n" +
                                    std::string(35, ' ') +
                                    "VeLVeTy HaRBouRS : " + std::string(build::board_phone_number) + "\n\n");
  const ScreenState& s = vm.screen();
  EXPECT_EQ(s.cursor_row, 8);
  EXPECT_EQ(s.cell(2, 1).attribute, 0x01) << "blue";
  EXPECT_EQ(s.cell(4, 1).attribute, 0x03) << "cyan";
  EXPECT_EQ(s.cell(6, 36).character, 'V') << "the board line starts in column 36";
  EXPECT_FALSE(vm.vh.speaker_on());
  // The length is read from the virtual host's clock, not from the time the test takes to run.
  EXPECT_GE(vm.vh.seconds(), 90.0);
  EXPECT_LE(vm.vh.seconds(), 180.0) << "the whole show takes 1.5 to 3 minutes";
}

TEST(GreetingsAndFarewell, EscapeDuringTheClosingLinesQuitsAtTheFirstGreeting) {
  const SceneRun run = run_with_escape_in("greetings_and_farewell", 0.0);
  // The key is sent as the scene begins, yet the scene's first poll is also the last of the run,
  // so the closing lines were played without looking at the keyboard.
  EXPECT_EQ(run.polls, run.scene_first_poll);
  EXPECT_TRUE(row_shows(run.at_poll, 13, 12, "Qu¡CK GReeT¡NGS:"_cp, 31));
  EXPECT_EQ(cell_color(run.at_poll, 10, 7), 0) << "the closing lines were erased";
  // Quitting by Escape ends on a text of its own and not on the farewell.
  EXPECT_EQ(run.final_text, "\nQu¡TTeR!!!\n\n");
}

TEST(GreetingsAndFarewell, NoKeyIsPolledAfterTheLastGreeting) {
  // An Escape in the last pause: nothing polls it, the farewell comes all the same.
  const SceneRun last = run_with_escape_in("greetings_and_farewell", 13.9);
  EXPECT_EQ(last.status, 0);
  // The farewell's text tells a normal end from an early quit. On failure the message gives the
  // number of polls since the scene's first one.
  EXPECT_NE(last.final_text.find("Bye!!!"), std::string::npos) << last.polls - last.scene_first_poll;
}

}  // namespace
}  // namespace vespera
