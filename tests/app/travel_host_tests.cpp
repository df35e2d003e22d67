// Starting the show at a scene: the full run to the scene's start on the virtual pace,
// silently, then the real host. Here the real host is a second virtual host, so every
// poll, every tone and the end can be held against the whole run's.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/travel_host.hpp"
#include "helpers.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

// The parts of the screen a later frame can show or a later step can build on.
std::uint64_t screen_digest(const ScreenState& s) {
  std::uint64_t h = 1469598103934665603ull;
  // Each byte is xored in and then multiplied, so order counts as well as content. It reads raw
  // memory, where padding would count too; the text cells therefore go in member by member.
  const auto mix = [&h](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  // The pixels eight at a time: a digest at each of the show's polls stays cheap.
  for (std::size_t i = 0; i < s.pixels.size(); i += 8) {
    std::uint64_t word = 0;
    // memcpy asks for no alignment. The pixel count must be a multiple of eight, or the last copy
    // would run past the end: with 10 pixels the step at 8 would read up to 15.
    std::memcpy(&word, s.pixels.data() + i, 8);
    h = (h ^ word) * 1099511628211ull;
  }
  for (const auto& entry : s.palette) mix(&entry, sizeof entry);
  for (const TextCell& c : s.cells) {
    mix(&c.character, sizeof c.character);
    mix(&c.attribute, sizeof c.attribute);
  }
  // The braces refuse a narrowing conversion, so a field that grew wider than a byte would stop
  // the build here instead of losing its high bits.
  const std::uint8_t fields[] = {
      static_cast<std::uint8_t>(s.mode), s.columns, s.cursor_row, s.cursor_column, s.text_color, s.text_attribute};
  mix(fields, sizeof fields);
  mix(&s.last_point.x, sizeof s.last_point.x);
  mix(&s.last_point.y, sizeof s.last_point.y);
  return h;
}

// Keyed by poll number, two runs can be compared at the same poll even when one recorder's host
// clock started later. The screen pointer must be set before the first poll.
struct Record final : PollObserver {
  const ScreenState* screen = nullptr;
  std::map<std::uint64_t, std::uint64_t> polls;  // poll number -> screen digest
  void before_poll(std::uint64_t) override {}
  void after_poll(std::uint64_t n, const KeyString&) override { polls[n] = screen_digest(*screen); }
};

using Tone = std::tuple<ClockUnits, std::uint16_t, bool>;

struct FullRun {
  Record record;
  std::vector<Tone> tones;
  std::map<std::string, ClockUnits> scene_starts;
  std::map<std::string, std::uint64_t> screens_at_start;
  ClockUnits end = 0;
  std::string final_text;
};

// It owns nothing: all four pointers must be set before the run and stay good until it ends.
struct SceneTimes final : SceneObserver {
  std::map<std::string, ClockUnits>* starts = nullptr;
  std::map<std::string, std::uint64_t>* screens = nullptr;
  const VirtualHost* host = nullptr;
  const ScreenState* screen = nullptr;
  void scene_started(const char* name) override {
    (*starts)[name] = host->now();
    (*screens)[name] = screen_digest(*screen);
  }
  void scene_ended(const char*) override {}
};

// The whole show is played once per process, on the first call, and the tests share the result as
// a read-only reference.
const FullRun& full_run() {
  static const FullRun run = [] {
    FullRun r;
    VirtualHost vh;
    Host host = vh.host();
    Machine m(host);
    // The pointer is good only while this machine lives, which is until the lambda returns.
    // Afterwards only the recorded polls may be read.
    r.record.screen = &m.screen.state;
    m.system.poll_observer = &r.record;
    SceneTimes times;
    times.starts = &r.scene_starts;
    times.host = &vh;
    times.screens = &r.screens_at_start;
    times.screen = &m.screen.state;
    m.scene_observer = &times;
    test::HostWatch watch;
    vh.observer = &watch;
    watch.tone = [&](ClockUnits t, std::uint16_t d, bool on) { r.tones.emplace_back(t, d, on); };
    // The lambda returns a value, so a fatal assertion, which returns nothing, would not compile
    // here.
    EXPECT_EQ(run_program(m.system,
                          [&] {
                            m.system.init_system();
                            run_intro(m);
                          }),
              0);
    r.end = vh.now();
    r.final_text = vh.final_text();
    return r;
  }();
  return run;
}

class TravelFromEveryScene : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TravelFromEveryScene, GoesOnAsTheWholeRunFromTheScenesStart) {
  const std::size_t target = GetParam();
  const FullRun& full = full_run();
  VirtualHost real;
  TravelHost travel(real.host());
  travel.begin_run(target);
  Host host = travel.host();
  Machine m(host);
  Record record;
  record.screen = &m.screen.state;
  m.system.poll_observer = &record;
  m.scene_observer = &travel;
  // The real host's clock starts at 0 where the scene starts: show time = its time + offset.
  ClockUnits offset = -1;
  std::uint64_t polls_on_the_way = 0;
  std::uint64_t digest_at_arrival = 0;
  std::vector<Tone> tones;
  // The offset is negative until this runs, and the watchers below use that to tell the way from
  // the show proper. The ticks are resumed with the time left to each, so they keep the whole
  // run's rhythm instead of starting afresh at the real clock's 0.
  travel.on_arrival = [&](const Arrival& a) {
    offset = a.show_time;
    polls_on_the_way = m.system.poll_count;
    digest_at_arrival = screen_digest(m.screen.state);
    real.resume_ticks(a.until_system_tick, a.until_music_tick);
  };
  std::uint64_t drawn_on_the_way = 0, presents_at_arrival = 0;
  test::HostWatch watch;
  real.observer = &watch;
  watch.present = [&](ClockUnits) {
    if (offset < 0) ++drawn_on_the_way;
    // The real clock still stands at 0 on arrival, so this counts the frames shown before any time
    // passes there.
    if (real.now() == 0) ++presents_at_arrival;
  };
  watch.mode = [&](ClockUnits, const ScreenState&) {
    if (offset < 0) ++drawn_on_the_way;
  };
  // Adding the offset turns the real host's time into show time, so the tones can be compared
  // directly with the whole run's.
  watch.tone = [&](ClockUnits t, std::uint16_t d, bool on) { tones.emplace_back(t + offset, d, on); };
  ASSERT_EQ(run_program(m.system,
                        [&] {
                          m.system.init_system();
                          run_intro(m);
                        }),
            0);
  const std::string name = scene_list[target].name;
  ASSERT_EQ(offset, full.scene_starts.at(name)) << "the real host took over at the scene's start";
  EXPECT_EQ(drawn_on_the_way, 0u) << "nothing is drawn on the way";
  EXPECT_EQ(presents_at_arrival, 1u) << "the scene's first frame is shown as it starts";
  EXPECT_EQ(digest_at_arrival, full.screens_at_start.at(name)) << "the first frame: the whole run's screen there";
  EXPECT_EQ(real.now() + offset, full.end) << "the run ends when the whole run ends";
  EXPECT_EQ(real.final_text(), full.final_text);
  // Every later poll sees the whole run's screen.
  ASSERT_FALSE(record.polls.empty());
  std::size_t compared = 0;
  for (const auto& [n, digest] : record.polls) {
    // Polls up to the arrival belong to the silent way and are left out.
    if (n <= polls_on_the_way) continue;
    ASSERT_EQ(digest, full.record.polls.at(n)) << "poll " << n << " after a start at " << name;
    ++compared;
  }
  // This catches a run that stops polling early: with 1000 polls in all and 400 on the way,
  // exactly 600 must have been compared.
  EXPECT_EQ(compared, full.record.polls.size() - polls_on_the_way);
  // The tone as it sounds at the start (the real host is told it first), then every later
  // change at the whole run's moment.
  std::vector<Tone> later;
  for (const Tone& t : full.tones) {
    // A change at the very moment of arrival counts as later, and the loop below stops at the same
    // limit, so no change falls in both groups or in neither.
    if (std::get<0>(t) >= offset) later.push_back(t);
  }
  ASSERT_GE(tones.size(), 2u);
  const std::vector<Tone> after_start(tones.begin() + 2, tones.end());
  EXPECT_EQ(after_start, later);
  // Silence with divisor 0 stands if no tone came before the scene. Otherwise the last change
  // before the start wins, which relies on the tones being in time order.
  bool speaker = false;
  std::uint16_t divisor = 0;
  for (const Tone& t : full.tones) {
    if (std::get<0>(t) >= offset) break;
    divisor = std::get<1>(t);
    speaker = std::get<2>(t);
  }
  EXPECT_EQ(std::get<1>(tones[0]), divisor) << "the divisor in force at the start";
  EXPECT_EQ(std::get<2>(tones[1]), speaker) << "the speaker as it is at the start";
}

// The range leaves out its end, and index 0 is left to the test below, as it involves no travel.
INSTANTIATE_TEST_SUITE_P(Scenes, TravelFromEveryScene, ::testing::Range<std::size_t>(1, scene_list.size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // The scene name becomes part of the test's name, so it must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(scene_list[info.param].name);
                         });

// Index 0 and an index one past the last scene both mean no travel: mode changes reach the real
// host, and its clock runs the show's full length.
TEST(TravelHost, TheFirstSceneOrNoneIsTheWholeRunOnTheRealHost) {
  for (const std::size_t target : {std::size_t{0}, scene_list.size()}) {
    VirtualHost real;
    TravelHost travel(real.host());
    travel.begin_run(target);
    EXPECT_FALSE(travel.travelling());
    Host host = travel.host();
    Machine m(host);
    m.scene_observer = &travel;
    std::uint64_t modes = 0;
    test::HostWatch watch;
    real.observer = &watch;
    watch.mode = [&](ClockUnits, const ScreenState&) { ++modes; };
    ASSERT_EQ(run_program(m.system,
                          [&] {
                            m.system.init_system();
                            run_intro(m);
                          }),
              0);
    EXPECT_EQ(real.now(), full_run().end);
    EXPECT_GT(modes, 0u);
  }
}

}  // namespace
}  // namespace vespera
