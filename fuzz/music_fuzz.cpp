// Any bytes as music strings, read from any reader state and then played by the player
// on the virtual host: requests or the error the rules name, never a crash, a hang or
// unbounded output.
//
// Input: five bytes of MusicSettings (tempo, octave, length, articulation, background),
// a count of strings, then the strings (all but the last as length-escaped runs, the
// last the rest of the input).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "screen/cp437.hpp"
#include "sequence/machine.hpp"
#include "system/error_report.hpp"

namespace vespera {
namespace {

using fuzz::describe;
using fuzz::finding;

// Longer tunes are only read: playing them would take most of the run in music ticks.
constexpr std::uint64_t max_played_ticks = 20'000;  // about 34 s of music

const std::array<bool, 8192>& note_frequencies() {
  static const auto table = [] {
    std::array<bool, 8192> t{};
    for (int octave = 0; octave <= 6; ++octave) {
      for (int semitone = 0; semitone < 12; ++semitone) t[note_frequency(octave, semitone)] = true;
    }
    return t;
  }();
  return table;
}

void require_in_range(const MusicSettings& s) {
  FUZZ_REQUIRE(s.tempo >= 32, "tempo " + std::to_string(s.tempo) + " below 32");
  FUZZ_REQUIRE(s.octave <= 6, "octave " + std::to_string(s.octave) + " above 6");
  FUZZ_REQUIRE(s.default_length >= 1 && s.default_length <= 64, "length " + std::to_string(s.default_length));
  FUZZ_REQUIRE(s.articulation == Articulation::legato || s.articulation == Articulation::normal ||
                   s.articulation == Articulation::staccato,
               "articulation out of range");
}

void require_named(const ProgramError& e) {
  FUZZ_REQUIRE(e.number == ErrorNumber::illegal_function_call || e.number == ErrorNumber::type_mismatch,
               "a music string raised " + describe(e));
  FUZZ_REQUIRE(e.place.rfind("play_music: ", 0) == 0 && e.place.size() < 100, "an error without its place: " + e.place);
}

struct Reading {
  std::vector<NoteRequest> requests;  // of every string, in order
  std::optional<ProgramError> error;
  MusicSettings state{};  // after the last string read
};

// The reader alone: every request well formed, at most two per byte, the state in range.
Reading read_all(const std::vector<std::string>& strings, MusicSettings state) {
  Reading out;
  try {
    for (const std::string& s : strings) {
      MusicReader reader(s, state);
      std::size_t count = 0;
      std::optional<NoteRequest> previous;
      while (const auto r = reader.next_request()) {
        FUZZ_REQUIRE(++count <= 2 * s.size(), "more requests than two per byte");
        FUZZ_REQUIRE(r->units >= 1 && r->units < 6000, "a request of " + std::to_string(r->units) + " units");
        if (r->counted) {
          FUZZ_REQUIRE(
              r->frequency == 0 || (r->frequency < note_frequencies().size() && note_frequencies()[r->frequency]),
              "a frequency of " + std::to_string(r->frequency) + " Hz is no note");
        } else {
          // A gap follows its note at once, and is shorter than it by the articulation.
          FUZZ_REQUIRE(r->frequency == 0, "a gap with a tone");
          FUZZ_REQUIRE(previous && previous->counted && previous->frequency != 0, "a gap after no note");
          const int share = state.articulation == Articulation::normal ? 7 : 3;
          FUZZ_REQUIRE(
              state.articulation != Articulation::legato && previous->units >= share * r->units,
              "a gap of " + std::to_string(r->units) + " units after a note of " + std::to_string(previous->units));
        }
        require_in_range(state);
        previous = r;
        out.requests.push_back(*r);
      }
      require_in_range(state);
    }
  } catch (const ProgramError& e) {
    require_named(e);
    out.error = e;
  }
  out.state = state;
  return out;
}

NoteEntry entry_of(const NoteRequest& r) {
  const std::uint32_t ticks = std::min<std::uint32_t>(r.units + r.units / 2u, 65535u);
  const auto divisor = static_cast<std::uint16_t>(r.frequency == 0 ? silent_divisor : pit_clock_hz / r.frequency);
  return {r.counted, static_cast<std::uint16_t>(ticks), divisor};
}

struct Entries final : EntryObserver {
  explicit Entries(const VirtualHost& vh) : vh(vh) {}
  const VirtualHost& vh;
  std::vector<NoteEntry> started;
  std::vector<std::uint64_t> at_tick;  // the music tick each one started on
  void entry_started(const NoteEntry& e) override {
    started.push_back(e);
    at_tick.push_back(vh.music_ticks());
  }
};

// The player: every request queued is played in order, foreground strings return
// with the player no longer busy, the speaker ends off, and it all ends in time.
void play_all(const std::vector<std::string>& strings, const MusicSettings& start, const Reading& reading) {
  std::vector<NoteEntry> expected;
  std::uint64_t ticks = 0;
  for (const NoteRequest& r : reading.requests) {
    expected.push_back(entry_of(r));
    ticks += expected.back().ticks;
  }
  if (ticks > max_played_ticks) return;
  VirtualHost vh;
  Host host = vh.host();
  Machine m(host);
  Entries entries(vh);
  entries.started.reserve(expected.size());
  entries.at_tick.reserve(expected.size());
  m.player.entry_observer = &entries;
  // A string that holds the player longer than its own notes would hang.
  const ClockUnits limit = static_cast<ClockUnits>(ticks + 4) * music_tick_units;
  vh.set_time_limit(seconds_from_units(limit));
  int status = -1;
  try {
    status = run_program(m.system, [&] {
      m.system.init_system();
      m.player.settings = start;
      for (const std::string& s : strings) {
        m.player.play_music(s);
        if (!m.player.settings.background) FUZZ_REQUIRE(!m.player.player_busy(), "a foreground string returned busy");
      }
      while (vh.music_ticks_running()) vh.wait_for_event();
    });
  } catch (const std::exception& e) {
    finding(std::string("the player did not end: ") + e.what());
  }
  FUZZ_REQUIRE(vh.now() <= limit, "the player ran past its notes");
  FUZZ_REQUIRE(!vh.speaker_on(), "the speaker stayed on");
  FUZZ_REQUIRE(entries.started.size() <= expected.size(), "more entries played than queued");
  for (std::size_t i = 0; i < entries.started.size(); ++i) {
    FUZZ_REQUIRE(entries.started[i] == expected[i], "entry " + std::to_string(i) + " played otherwise than read");
    // The strings are queued while the player runs: each entry begins on the tick on
    // which the one before it ends, the first on the player's first tick.
    const std::uint64_t due = i == 0 ? 1 : entries.at_tick[i - 1] + entries.started[i - 1].ticks;
    FUZZ_REQUIRE(entries.at_tick[i] == due, "entry " + std::to_string(i) + " started on music tick " +
                                                std::to_string(entries.at_tick[i]) + ", not " + std::to_string(due));
  }
  if (reading.error) {
    FUZZ_REQUIRE(status == 1, "an error ended with status " + std::to_string(status));
    const std::string report = cp437_to_utf8(error_message(reading.error->number)) + "\n" + reading.error->place + "\n";
    FUZZ_REQUIRE(vh.error_text() == report, "the report '" + vh.error_text() + "', not '" + report + "'");
  } else {
    FUZZ_REQUIRE(status == 0, "status " + std::to_string(status) + " without an error");
    FUZZ_REQUIRE(vh.error_text().empty(), "a report without an error: " + vh.error_text());
    FUZZ_REQUIRE(entries.started.size() == expected.size(), "entries left unplayed");
    FUZZ_REQUIRE(m.player.settings == reading.state, "the player's settings differ from the reader's");
  }
}

}  // namespace
}  // namespace vespera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vespera;
  FuzzedDataProvider in(data, size);
  MusicSettings start;
  start.tempo = in.ConsumeIntegralInRange<std::uint8_t>(32, 255);
  start.octave = in.ConsumeIntegralInRange<std::uint8_t>(0, 6);
  start.default_length = in.ConsumeIntegralInRange<std::uint8_t>(1, 64);
  start.articulation = static_cast<Articulation>(in.ConsumeIntegralInRange<int>(0, 2));
  start.background = in.ConsumeBool();
  const int count = in.ConsumeIntegralInRange<int>(1, 3);
  std::vector<std::string> strings;
  for (int i = 1; i < count; ++i) strings.push_back(in.ConsumeRandomLengthString(256));
  strings.push_back(in.ConsumeRemainingBytesAsString());
  const Reading reading = read_all(strings, start);
  play_all(strings, start, reading);
  return 0;
}
