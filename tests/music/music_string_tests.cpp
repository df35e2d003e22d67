// Music strings: commands, numbers, pitches, durations, articulation and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_analysis.hpp"
#include "base/error.hpp"
#include "music/music_string.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

// Music strings are fed to a MusicReader, which hands out one NoteRequest at a time and records
// tempo, octave, length and articulation in the MusicSettings it was given. The helpers collect
// those requests, or the ProgramError that cuts them short, and the tests compare them with values
// worked out by hand. Because the settings belong to the caller, passing one object to several
// strings carries them on from tune to tune, while the cases in the tables start afresh.
std::vector<NoteRequest> read_all(std::string_view s, MusicSettings& state) {
  MusicReader reader(s, state);
  std::vector<NoteRequest> out;
  while (const auto r = reader.next_request()) out.push_back(*r);
  return out;
}

// Starts from default settings and drops the changed ones, for tests that look only at the
// requests.
std::vector<NoteRequest> read_all(std::string_view s) {
  MusicSettings state;
  return read_all(s, state);
}

// The error a string ends the program with, if any, and the requests handed out before it.
std::optional<ProgramError> error_of(std::string_view s, std::size_t& handed_out) {
  MusicSettings state;
  MusicReader reader(s, state);
  // Counted from zero on each call, so the caller's variable needs no reset; it keeps the number
  // reached when the error was thrown.
  handed_out = 0;
  try {
    while (reader.next_request()) ++handed_out;
  } catch (const ProgramError& e) {
    return e;
  }
  return std::nullopt;
}

// A request of u units lasts u + u div 2 music ticks, and a tick is 2048 counts of the 1,193,180
// Hz timer. A quarter at T120 is 200 units, so 300 ticks or about 0.51 s. The halving is done per
// request in integers, so summing the units first could give a different total.
double seconds_of(const std::vector<NoteRequest>& rs) {
  double ticks = 0;
  for (const auto& r : rs) ticks += r.units + r.units / 2;
  return ticks * 2048.0 / 1193180.0;
}

TEST(NoteFrequency, TopOctaveShiftedWithRoundHalfUp) {
  EXPECT_EQ(note_frequency(2, 0), 262);
  EXPECT_EQ(note_frequency(2, 9), 440);
  // With C of octave 6 at 4186 Hz, two octaves down is 1046.5, which rounds up to 1047; a plain
  // shift would lose the half and give 1046.
  EXPECT_EQ(note_frequency(4, 0), 1047);
  EXPECT_EQ(note_frequency(4, 9), 1760);
  EXPECT_EQ(note_frequency(0, 0), 65);
  EXPECT_EQ(note_frequency(6, 11), 7902);
  EXPECT_EQ(note_frequency(2, 3), 311);
}

// Each of the seven notes becomes a sounding request followed by a silent one that is not counted.
TEST(MusicReader, TheJingle) {
  MusicSettings state;
  const auto rs = read_all(tunes::jingle, state);
  ASSERT_EQ(rs.size(), 14u);
  for (std::size_t i = 0; i < 7; ++i) {
    // A quarter at T255 is 94 units. Normal articulation sounds 7/8 of it, 82, and leaves 94 div 8
    // = 11 as the gap; both are rounded down, so one unit is lost.
    EXPECT_EQ(rs[2 * i], (NoteRequest{true, 82, test::jingle_note_hz[i]}));
    EXPECT_EQ(rs[2 * i + 1], (NoteRequest{false, 11, 0}));
  }
  EXPECT_EQ(state.octave, 3);
  EXPECT_EQ(state.tempo, 255);
  EXPECT_EQ(state.articulation, Articulation::normal);
}

// The tunes are read in playing order with one settings object. Reordering them or using a fresh
// object for each would change the expected lengths and pitches.
TEST(MusicReader, TheShowsTunesCarryTheirSettingsOn) {
  MusicSettings state;
  // Only the settings the jingle leaves behind matter here, so its requests are discarded.
  read_all(tunes::jingle, state);

  const auto first = read_all(tunes::first_tune, state);
  EXPECT_EQ(first.size(), 172u);
  EXPECT_EQ(std::count_if(first.begin(), first.end(), [](auto& r) { return r.counted; }), 87);
  EXPECT_NEAR(seconds_of(first), 8.65, 0.01);
  // Staccato sounds 3/4 of the 23 units, 17, and the gap is 23 div 4 = 5.
  EXPECT_EQ(first[0], (NoteRequest{true, 17, 523})) << "C16 at T255 is 23 units, staccato";
  EXPECT_EQ(first[1], (NoteRequest{false, 5, 0}));
  // "C." at L12: 31 + 15 = 46 units; "D4.": 94 + 47 = 141.
  EXPECT_EQ(first[16].units + first[17].units, 34 + 11);
  EXPECT_TRUE(state.background);
  EXPECT_EQ(state.articulation, Articulation::staccato);

  const auto star = read_all(tunes::star_tune, state);
  EXPECT_EQ(star.size(), 20u);
  // A rest is a counted request of frequency 0, unlike the gap after a note, which is not counted.
  EXPECT_EQ(star[0], (NoteRequest{true, 266, 0}));
  EXPECT_EQ(star[1], (NoteRequest{true, 66, 0}));
  EXPECT_EQ(star[8].frequency, 311) << "E- is D sharp";
  EXPECT_NEAR(seconds_of(star), 3.44, 0.01);
  EXPECT_EQ(state.octave, 2);
  EXPECT_EQ(state.default_length, 2);

  const auto arpeggio = read_all(tunes::arpeggio, state);
  EXPECT_EQ(arpeggio.size(), 46u);
  EXPECT_EQ(arpeggio[0], (NoteRequest{true, 141, 262}));
  EXPECT_EQ(arpeggio[1], (NoteRequest{false, 47, 0}));
  // The staccato split of 5 units is 3 and 1.
  EXPECT_EQ(arpeggio[16], (NoteRequest{true, 3, 262})) << "C64 is 5 units";
  EXPECT_EQ(arpeggio[17], (NoteRequest{false, 1, 0}));
  EXPECT_NEAR(seconds_of(arpeggio), 4.47, 0.01);
}

TEST(MusicReader, DotsAndLengths) {
  struct Case {
    const char* music;
    std::vector<std::uint16_t> units;
  };
  // Each further dot adds half of the previous addition, so C4.. is 200 + 100 + 50 = 350. Length 0
  // falls back to the default length. Legato produces no gap request, and neither does a gap that
  // comes to zero: 5 div 8 under MN.
  const Case cases[] = {
      {"ML T120 C", {200}},
      {"ML L12 T255 C.", {46}},
      {"ML T255 D4.", {141}},
      {"ML T120 C4..", {350}},
      {"ML T120 C0", {200}},
      {"ML T120 P4.", {300}},
      {"MN T120 L64 C", {10, 1}},  // 7/8 of 12 is 10; the gap 12
                                   // div 8 = 1
      {"MS T120 L64 C", {9, 3}},
      {"MN T255 C64", {4}},  // u = 5: 4 sounding and no gap
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> got;
    for (const auto& r : read_all(c.music)) got.push_back(r.units);
    EXPECT_EQ(got, c.units) << c.music;
  }
}

TEST(MusicReader, CommandsAndTheirForms) {
  struct Case {
    const char* music;
    std::vector<NoteRequest> requests;
    // The whole settings object is compared, so a command that changes something besides its own
    // setting fails the row.
    MusicSettings after;
  };
  const MusicSettings defaults{};
  // Copies the defaults, so each row states only the settings its string is expected to change.
  auto with = [&](auto change) {
    MusicSettings s = defaults;
    change(s);
    return s;
  };
  // Numbers wrap to eight bits before they are used: T300 is 300 - 256 = 44 and L-200 is 256 - 200
  // = 56. Blanks inside a number are skipped, letter case does not matter, and < and > stop at
  // octaves 0 and 6. N counts semitones from 1, so N34 is octave 2, semitone 9: 440 Hz.
  const Case cases[] = {
      {"", {}, defaults},
      {"T1 20", {}, with([](MusicSettings& s) { s.tempo = 120; })},
      {"t\t2 0 0", {}, with([](MusicSettings& s) { s.tempo = 200; })},
      {"P0", {}, defaults},
      {"ML C;D", {{true, 200, 1047}, {true, 200, 1175}}, with([](MusicSettings& s) {
         s.articulation = Articulation::legato;
       })},
      {"ML N34", {{true, 200, 440}}, with([](MusicSettings& s) { s.articulation = Articulation::legato; })},
      {"N0", {{true, 200, 0}}, defaults},
      {"ML N30;8", {{true, 100, 349}}, with([](MusicSettings& s) { s.articulation = Articulation::legato; })},
      {"O0<", {}, with([](MusicSettings& s) { s.octave = 0; })},
      {"O6>", {}, with([](MusicSettings& s) { s.octave = 6; })},
      {"O+2", {}, with([](MusicSettings& s) { s.octave = 2; })},
      {"T300", {}, with([](MusicSettings& s) { s.tempo = 44; })},
      {"L-200", {}, with([](MusicSettings& s) { s.default_length = 56; })},
      {"T00120", {}, with([](MusicSettings& s) { s.tempo = 120; })},
      {"mbMfmlMnMS", {}, with([](MusicSettings& s) { s.articulation = Articulation::staccato; })},
      {"ML O2 A- G#", {{true, 200, 415}, {true, 200, 415}}, with([](MusicSettings& s) {
         s.octave = 2;
         s.articulation = Articulation::legato;
       })},
  };
  for (const Case& c : cases) {
    MusicSettings state;
    // Reading must come first, since it is what brings state to the value compared on the next
    // line.
    EXPECT_EQ(read_all(c.music, state), c.requests) << c.music;
    EXPECT_EQ(state, c.after) << c.music;
  }
}

TEST(MusicReader, Errors) {
  struct Case {
    std::string music;
    ErrorNumber number;
    // A note under normal articulation counts twice, once for its sound and once for its gap, so
    // "C,D" fails after 2 requests.
    std::size_t handed_out;
    const char* place = nullptr;  // checked when given
  };
  // The string is joined from parts because a hex escape takes every hex digit after it: in
  // "\x03ab" the letters a and b would become part of the number.
  const std::string string_ref = std::string("X") + '\x03' + "ab";
  const Case cases[] = {
      {"L0", ErrorNumber::illegal_function_call, 0},
      {"O7", ErrorNumber::illegal_function_call, 0},
      {"T31", ErrorNumber::illegal_function_call, 0},
      {"N85", ErrorNumber::illegal_function_call, 0},
      {"P65", ErrorNumber::illegal_function_call, 0},
      {"C65", ErrorNumber::illegal_function_call, 0},
      {";C", ErrorNumber::illegal_function_call, 0},
      {"C,D", ErrorNumber::illegal_function_call, 2},  // C is read and handed out first
      {"C.D..,", ErrorNumber::illegal_function_call, 4},
      {"T", ErrorNumber::illegal_function_call, 0},
      {"TC", ErrorNumber::illegal_function_call, 0},
      {"B#", ErrorNumber::illegal_function_call, 0},
      {"C-", ErrorNumber::illegal_function_call, 0},
      {"E+", ErrorNumber::illegal_function_call, 0},
      {"F-", ErrorNumber::illegal_function_call, 0},
      {"MX", ErrorNumber::illegal_function_call, 0},
      {"M", ErrorNumber::illegal_function_call, 0},
      {"H", ErrorNumber::illegal_function_call, 0},
      {"T00120C", ErrorNumber::illegal_function_call, 0},
      {"X", ErrorNumber::illegal_function_call, 0},
      {std::string("X") + '\x09' + "ab", ErrorNumber::illegal_function_call, 0},
      {std::string("X") + '\x02' + "ab", ErrorNumber::type_mismatch, 0},
      {string_ref, ErrorNumber::illegal_function_call, 0, "play_music: references (X) are not supported"},
      {std::string("T=") + '\x02' + "ab", ErrorNumber::illegal_function_call, 0},
      {"T=", ErrorNumber::illegal_function_call, 0},
  };
  for (const Case& c : cases) {
    std::size_t n = 0;
    const std::optional<ProgramError> e = error_of(c.music, n);
    ASSERT_TRUE(e.has_value()) << c.music << " raised nothing";
    EXPECT_EQ(e->number, c.number) << c.music;
    // Rows without a place leave the pointer null, and a null pointer must not reach the
    // comparison.
    if (c.place != nullptr) {
      EXPECT_EQ(e->place, c.place) << c.music;
    }
    EXPECT_EQ(n, c.handed_out) << c.music;
  }
  std::size_t n = 0;
  // The values sit just inside those refused above, such as N84 against N85 and P64 against P65.
  // D- is accepted where C- and F- are not.
  EXPECT_FALSE(error_of("T255 L64 O6 N84 P64 MB MF C#8. D-", n).has_value()) << "the limits themselves are allowed";
}

}  // namespace
}  // namespace vespera
