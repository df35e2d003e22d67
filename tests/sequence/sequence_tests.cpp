// fade_caption, the Escape test, the quit path and the story scroll, on the virtual host.
#include <gtest/gtest.h>

#include "helpers.hpp"

namespace vespera {
namespace {

using test::key_a;
using test::key_escape;
using test::key_f1;
using test::VirtualMachine;

// A ramp includes both of its ends and may run either way, so its length is the distance plus one:
// 32 to 45 gives 13 + 1 = 14, and 50 down to 33 gives 17 + 1 = 18. at() counts from 0, which makes
// 17 the last step of that ramp. Equal ends still give one step.
TEST(ColorRamp, LengthsAndSteps) {
  EXPECT_EQ((ColorRamp{32, 45}).length(), 14);
  EXPECT_EQ((ColorRamp{32, 16}).length(), 17);
  EXPECT_EQ((ColorRamp{16, 31}).length(), 16);
  EXPECT_EQ((ColorRamp{50, 33}).length(), 18);
  EXPECT_EQ((ColorRamp{50, 33}).at(17), 33);
  EXPECT_EQ((ColorRamp{7, 7}).length(), 1);
}

struct Counts {
  int prints = 0;
  std::uint64_t polls = 0;
};

// Plays one fade on a fresh machine and counts its prints by watching what is charged to the
// clock. The hook has to be in place before run, or the first prints would be missed; the host
// keeps the poll count itself, so that is read afterwards.
Counts run_fade(const CaptionFade& f) {
  VirtualMachine vm;
  Counts counts;
  vm.watch.charge = [&](ClockUnits c) { counts.prints += c == cost::print ? 1 : 0; };
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    fade_caption(m, f);
  });
  counts.polls = vm.vh.polls();
  return counts;
}

TEST(FadeCaption, PrintAndPollCounts) {
  // A print is recognized by its cost alone, so another operation with the same cost would be
  // counted as one. Equal costs stop the build here instead of giving wrong counts below.
  static_assert(cost::print != cost::glyph && cost::print != cost::poll && cost::print != cost::scroll);
  struct Case {
    CaptionFade fade;
    int prints;
    std::uint64_t polls;
  };
  // Prints are colors x redraws per color x pieces, while polls do not grow with the pieces. Two
  // pieces over 32 to 16 with 2 redraws give 17 * 2 * 2 = 68 prints but 17 * 2 = 34 polls. With
  // per_color the redraws drop out as well: 16 colors drawn 4 times are 64 prints and 16 polls.
  const Case cases[] = {
      {fade(13, 11, "THe F¡RST 64K ¡NTRo"_cp, {32, 45}, 2, PollMode::per_redraw), 14 * 2, 14 * 2},
      {fade(13, 11, "THe F¡RST 64K ¡NTRo"_cp, {32, 16}, 2, PollMode::per_redraw), 17 * 2, 17 * 2},
      {fade(13, 3, "X"_cp, {16, 31}, 4, PollMode::per_color), 16 * 4, 16},
      {with_piece(fade(13, 6, "A"_cp, {32, 16}, 2, PollMode::per_redraw), {CellPos{14, 6}, "B"_cp}), 17 * 2 * 2,
       17 * 2},
      {with_piece(fade(13, 3, "A"_cp, {31, 16}, 4, PollMode::per_color),
                  {std::nullopt, "B"_cp, ColorRule::mirror_47, false}),
       16 * 4 * 2, 16},
      {fade(13, 3, "A"_cp, {50, 33}, 4, PollMode::per_color), 18 * 4, 18},
  };
  for (const Case& c : cases) {
    const Counts got = run_fade(c.fade);
    EXPECT_EQ(got.prints, c.prints);
    EXPECT_EQ(got.polls, c.polls);
  }
}

TEST(FadeCaption, PiecesInTheirColorsAtTheSameCellsEveryRedraw) {
  // Story fade 7 of the show: three pieces, the middle one in c + 16.
  const CaptionFade f =
      with_piece(with_piece(
                     [] {
                       // Without a line end the cursor stays behind the text, and the next piece,
                       // having no position of its own, goes on from there. These 25 characters
                       // fill columns 3 to 27, the next seven 28 to 34, and the bracket lands on
                       // 35.
                       CaptionFade x = fade(13, 3, "(aND To K¡LL SoMeBoDy ¡N "_cp, {16, 31}, 2, PollMode::per_redraw);
                       x.piece_slots[0].line_end = false;
                       return x;
                     }(),
                     {std::nullopt, "DooM ]["_cp, ColorRule::step_plus_16, false}),
                 {std::nullopt, ")"_cp, ColorRule::step_color, true});
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    fade_caption(m, f);
    const ScreenState& s = m.screen.state;
    EXPECT_EQ(test::cell_color(s, 13, 3), 31);   // "("
    EXPECT_EQ(test::cell_color(s, 13, 27), 0);   // the blank
    // The ramp ends at 31, and this piece is drawn in 31 + 16 = 47.
    EXPECT_EQ(test::cell_color(s, 13, 28), 47);  // "D" of "DooM ]["
    EXPECT_EQ(test::cell_color(s, 13, 34), 47);  // "["
    EXPECT_EQ(test::cell_color(s, 13, 35), 31);  // ")"
    EXPECT_EQ(s.cursor_row, 14);
    EXPECT_EQ(s.cursor_column, 1);
  });
  EXPECT_EQ(vm.status, 0);
}

TEST(FadeCaption, MirrorColorRunsTheOtherWay) {
  // The mirrored piece is drawn in 47 - c: it starts at 47 - 16 = 31 and ends at 47 - 31 = 16,
  // while its neighbors climb from 16 to 31.
  CaptionFade f = fade(13, 6, "To eNTeR"_cp, {16, 31}, 4, PollMode::per_redraw);
  f.piece_slots[0].line_end = false;
  f = with_piece(f, {std::nullopt, " H¡DDen "_cp, ColorRule::mirror_47, false});
  f = with_piece(f, {std::nullopt, "MoDe, PReSS:"_cp, ColorRule::step_color, false});
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    fade_caption(m, f);
    EXPECT_EQ(test::cell_color(m.screen.state, 13, 6), 31);
    EXPECT_EQ(test::cell_color(m.screen.state, 13, 15), 16);
    EXPECT_EQ(test::cell_color(m.screen.state, 13, 22), 31);
    // No piece ends the line, so the cursor rests right behind the 8 + 8 + 12 = 28 characters that
    // began in column 6.
    EXPECT_EQ(m.screen.state.cursor_column, 34);
  });
}

TEST(CheckEscape, OnlyTheOneByteEscapeQuits) {
  VirtualMachine vm;
  vm.vh.press_at(0, key_a);
  vm.vh.press_at(0, {0x01, false}, {false, false, true});  // Alt+Escape: 0, 1
  vm.vh.press_at(0, key_f1);
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    // The keys are due at time 0, so the clock is moved on before the first poll.
    m.host.time.charge(1);
    // A poll takes one key, so the first three use up the queue and the last two find it empty.
    for (int i = 0; i < 5; ++i) check_escape(m);
    EXPECT_EQ(m.screen.state.mode, Mode::graphics);
  });
}

TEST(CheckEscape, EscapeBehindOtherKeysQuitsAtThePollThatReachesIt) {
  VirtualMachine vm;
  vm.vh.press_at(0, key_a);
  vm.vh.press_at(0, key_f1);
  vm.vh.press_at(0, key_escape);
  int prints = 0;
  vm.watch.charge = [&](ClockUnits c) { prints += c == cost::print ? 1 : 0; };
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    // Each redraw prints first and polls after, so the redraw whose poll reaches Escape is still
    // drawn. The keys before it cost one poll each.
    fade_caption(m, fade(13, 11, "THe F¡RST 64K ¡NTRo"_cp, {32, 45}, 2, PollMode::per_redraw));
    ADD_FAILURE() << "the fade did not quit";
  });
  EXPECT_EQ(vm.vh.polls(), 3u);
  EXPECT_EQ(prints, 3 + 3) << "three redraws, then the quit text's three lines";
  EXPECT_EQ(vm.status, 0);
}

TEST(QuitIntro, LeavesTheQuitTextOnTheConsole) {
  VirtualMachine vm;
  vm.vh.press_at(0.2, key_escape);
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    // Leftovers from graphics mode: the quit text has to appear in attribute 0x07 whatever text
    // color was set before it.
    m.screen.set_text_color(100);
    m.screen.state.palette[7] = {1, 2, 3};
    fade_caption(m, fade(13, 15, "'1ST VeSPeRa'"_cp, {32, 16}, 2, PollMode::per_redraw));
  });
  const ScreenState& s = vm.screen();
  EXPECT_EQ(vm.status, 0);
  EXPECT_EQ(s.mode, Mode::text);
  EXPECT_EQ(s.columns, 80);
  // The quit text is three lines from the top of a fresh text screen, blank, words, blank, which
  // leaves the cursor at the start of row 4.
  EXPECT_EQ(s.cursor_row, 4);
  EXPECT_EQ(s.cursor_column, 1);
  EXPECT_EQ(test::text_row(s, 1), std::string(80, ' '));
  // Screen cells hold code page 437 bytes, where 0xAD is the inverted exclamation mark; final_text
  // gives the same character in UTF-8.
  EXPECT_EQ(test::text_row(s, 2), "Qu\xADTTeR!!!" + std::string(70, ' '));
  EXPECT_EQ(s.cell(2, 1).attribute, 0x07) << "light grey on black";
  EXPECT_EQ(test::text_row(s, 3), std::string(80, ' '));
  EXPECT_EQ(vm.vh.final_text(), "\nQu¡TTeR!!!\n\n");
}

TEST(ScrollStory, LiftsTheCaptionAndKeepsTheColumn) {
  VirtualMachine vm;
  vm.run([&](Machine& m) {
    m.screen.set_graphics_mode();
    m.screen.set_text_color(31);
    m.screen.move_cursor(13, 10);
    m.screen.print_text("STORY"_cp);
    // Two lines of scrolling take the caption from row 13 to row 11, in the same column and color.
    scroll_story(m, 2);
    EXPECT_EQ(test::cell_color(m.screen.state, 11, 10), 31);
    EXPECT_EQ(test::cell_color(m.screen.state, 13, 10), 0);
    EXPECT_EQ(m.screen.state.cursor_row, 24);
    EXPECT_EQ(m.screen.state.cursor_column, 1);
    // Scrolling does not poll, so a key pressed during it waits for a later poll.
    EXPECT_EQ(vm.vh.polls(), 0u);
  });
}

TEST(RunIntro, RunsTheScenesInOrderAndEndsWithStatusZero) {
  // The machine holds only a pointer to the recorder, which is therefore declared before vm and
  // outlives it.
  struct Recorder : SceneObserver {
    std::vector<std::string> events;
    void scene_started(const char* name) override { events.push_back(std::string("+") + name); }
    void scene_ended(const char* name) override { events.push_back(std::string("-") + name); }
  } recorder;
  VirtualMachine vm;
  vm.m.scene_observer = &recorder;
  vm.run([](Machine& m) { run_intro(m); });
  EXPECT_EQ(vm.status, 0);
  // The last scene ends the program from inside: through exit_program, after the farewell.
  ASSERT_EQ(recorder.events.size(), 23u);
  // Eleven scenes report a start and an end, 22 events, and the twelfth only its start, which
  // makes 23. Even indexes are starts and odd ones ends, so 21 is the end of the eleventh scene.
  EXPECT_EQ(recorder.events.front(), "+start");
  EXPECT_EQ(recorder.events[2], "+opening_frame");
  EXPECT_EQ(recorder.events[21], "-logo_and_credits");
  EXPECT_EQ(recorder.events.back(), "+greetings_and_farewell");
}

}  // namespace
}  // namespace vespera
