// The show's rounds on the virtual host: once, or again and again until Escape.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "app/show_driver.hpp"
#include "helpers.hpp"

namespace vespera {
namespace {

std::uint64_t screen_hash(const ScreenState& s) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const auto& bytes) {
    for (const auto b : bytes) h = (h ^ static_cast<std::uint8_t>(b)) * 1099511628211ull;
  };
  mix(s.pixels);
  for (const Rgb& c : s.palette) mix(std::array<std::uint8_t, 3>{c.r, c.g, c.b});
  for (const TextCell& c : s.cells) mix(std::array<std::uint8_t, 2>{c.character, c.attribute});
  return h;
}

// What one round did, in times from its own start.
struct Round {
  ClockUnits start = 0;
  std::vector<std::tuple<ClockUnits, std::uint16_t, bool>> tones;
  std::vector<std::tuple<std::string, ClockUnits, std::uint64_t>> scene_ends;
  std::uint64_t polls = 0;
  friend bool operator==(const Round& a, const Round& b) {
    return a.tones == b.tones && a.scene_ends == b.scene_ends && a.polls == b.polls;
  }
};

struct RoundWatch final : SceneObserver {
  VirtualHost& vh;
  Machine* machine = nullptr;
  Round* round = nullptr;
  explicit RoundWatch(VirtualHost& v) : vh(v) {}
  void scene_started(const char*) override {}
  void scene_ended(const char* name) override {
    round->scene_ends.emplace_back(name, vh.now() - round->start, screen_hash(machine->screen.state));
    round->polls = machine->system.poll_count;
  }
};

const std::string quit_text = "\nQu¡TTeR!!!\n\n";

TEST(ShowRounds, OnceEndsAtTheFarewellWithItsText) {
  VirtualHost vh;
  Host host = vh.host();
  int rounds = 0;
  EXPECT_EQ(play_show(host, ShowRounds{false, [&](Machine&, int) { ++rounds; }}), 0);
  EXPECT_EQ(rounds, 1);
  EXPECT_EQ(vh.final_text().rfind("\nBye!!!", 0), 0u) << vh.final_text();
}

TEST(ShowRounds, TheLoopPlaysTheSameWholeShowAgainUntilEscape) {
  VirtualHost vh;
  Host host = vh.host();
  std::map<int, Round> rounds;
  int current = 0;
  // What is heard: the divisor counts only while the speaker is on (the first round
  // starts from the host's divisor 0, the next from the one the last tune left).
  test::HostWatch heard;
  vh.observer = &heard;
  heard.tone = [&](ClockUnits t, std::uint16_t divisor, bool on) {
    rounds[current].tones.emplace_back(t - rounds[current].start, on ? divisor : 0, on);
  };
  RoundWatch watch(vh);
  int final_texts_before_the_end = 0;
  const int status = play_show(host, ShowRounds{true, [&](Machine& m, int round) {
                                                  if (!vh.final_text().empty()) ++final_texts_before_the_end;
                                                  current = round;
                                                  rounds[round].start = vh.now();
                                                  watch.machine = &m;
                                                  watch.round = &rounds[round];
                                                  m.scene_observer = &watch;
                                                  // Escape in the opening of the third round.
                                                  if (round == 3) vh.press_at(vh.seconds() + 3, test::key_escape);
                                                }});
  EXPECT_EQ(status, 0);
  ASSERT_EQ(rounds.size(), 3u) << "two whole shows, and Escape in the third";
  EXPECT_EQ(final_texts_before_the_end, 0) << "the terminal text waits for the real end";
  EXPECT_EQ(vh.final_text(), quit_text) << "written once, from the round Escape ended";
  ASSERT_EQ(rounds[1].scene_ends.size(), 11u) << "every scene but the farewell, which ends in the exit";
  EXPECT_TRUE(rounds[1] == rounds[2]) << "the second show is the first again";
  EXPECT_GT(rounds[2].start - rounds[1].start, 100 * units_per_second);
  EXPECT_LT(rounds[3].scene_ends.size(), 4u);
}

TEST(ShowRounds, TheLoopEndsAtTheEndOfTheInput) {
  // Keys from standard input: none at all, a few that end nothing, and an Escape.
  const struct {
    std::string input;
    std::string final_text;  // how it begins
  } cases[] = {{"", ""}, {"ab", ""}, {"\x1b", quit_text}};
  for (const auto& c : cases) {
    VirtualHost vh;
    vh.set_input(c.input);
    Host host = vh.host();
    int rounds = 0;
    int status = -1;
    // A round more than the input can feed would run forever: stopped at the third.
    EXPECT_NO_THROW(status = play_show(host, ShowRounds{true,
                                                        [&](Machine&, int round) {
                                                          rounds = round;
                                                          if (round == 3) throw std::runtime_error("still looping");
                                                        }}))
        << testing::PrintToString(c.input);
    EXPECT_EQ(status, 0) << testing::PrintToString(c.input);
    EXPECT_EQ(rounds, 1) << testing::PrintToString(c.input);
    EXPECT_EQ(vh.final_text().rfind(c.final_text, 0), 0u) << vh.final_text();
  }
}

TEST(ShowRounds, AnErrorEndsTheLoop) {
  VirtualHost vh;
  vh.set_display_available(false);
  Host host = vh.host();
  int rounds = 0;
  EXPECT_EQ(play_show(host, ShowRounds{true, [&](Machine&, int) { ++rounds; }}), 1);
  EXPECT_EQ(rounds, 1);
  EXPECT_NE(vh.error_text().find("no display could be opened"), std::string::npos) << vh.error_text();
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// Where the window's keys lead, and a jump through the show.
TEST(SceneSteps, TheTrackerCountsSecondsFromTheScenesStartOnItsClock) {
  std::int64_t now = 0;
  SceneTracker tracker([&] { return now; });
  now = 5'000'000'000;
  tracker.scene_started("lucky_star");
  EXPECT_EQ(tracker.current(), 9u);
  now += 1'900'000'000;
  EXPECT_EQ(tracker.target(SceneStep::back), 8u);
  now += 200'000'000;
  EXPECT_EQ(tracker.target(SceneStep::back), 9u);
  EXPECT_EQ(tracker.target(SceneStep::next), 10u);
  tracker.scene_started("greetings_and_farewell");
  EXPECT_EQ(tracker.target(SceneStep::next), std::nullopt) << "nothing after the last scene";
  // As people count them: start, the first 20 ms, is counted with the opening frame.
  EXPECT_EQ(scene_title(9), "vespera \u2014 9/11 lucky star");
  EXPECT_EQ(scene_title(0), "vespera \u2014 1/11 opening frame");
  EXPECT_EQ(scene_title(1), scene_title(0));
  EXPECT_EQ(scene_label(11), "11/11 greetings and farewell");
}

// A jump thrown through the show from its host, as the window's keys do: the show
// begins again at the target and then plays on to its farewell as the whole run does.
TEST(SceneSteps, AJumpThroughTheShowGoesOnAtTheTargetsStart) {
  std::string whole_run_text;
  {
    VirtualHost whole;
    Host whole_host = whole.host();
    ASSERT_EQ(play_show(whole_host, ShowRounds{}), 0);
    whole_run_text = whole.final_text();
  }
  VirtualHost vh;
  Host host = vh.host();
  struct Jumper final : SceneObserver {
    std::vector<std::string> seen;
    bool jumped = false;
    void scene_started(const char* name) override {
      seen.emplace_back(name);
      if (!jumped && seen.back() == "story_two") {
        jumped = true;
        throw SceneJump{10};
      }
    }
    void scene_ended(const char*) override {}
  } jumper;
  ShowRounds rounds;
  rounds.scenes = &jumper;
  rounds.on_arrival = [&](const Arrival& a) { vh.resume_ticks(a.until_system_tick, a.until_music_tick); };
  EXPECT_EQ(play_show(host, rounds), 0);
  const std::vector<std::string> expected = {
      "start",        "opening_frame", "presenter_and_title", "story_one",
      "party_screen", "story_two",     "logo_and_credits",    "greetings_and_farewell"};
  EXPECT_EQ(jumper.seen, expected);
  EXPECT_EQ(vh.final_text(), whole_run_text) << "the farewell, as the whole run leaves it";
  EXPECT_FALSE(vh.speaker_on());
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// Scene keys pressed while the show ends (each switch to the text screen, and each
// frame after it, takes one): the ending goes on, whatever ended it.
TEST(SceneSteps, AnEndingIsNeverTurnedIntoAJump) {
  enum class Way { escape, input_ends, window_closed, error };
  const struct {
    const char* name;
    Way way;
    int status;
  } cases[] = {{"Escape's quit path", Way::escape, 0},
               {"the end of standard input", Way::input_ends, 0},
               {"the window's close", Way::window_closed, 0},
               {"an error's report", Way::error, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualHost vh;
    vh.set_terminals(true, false);
    if (c.way == Way::escape) vh.press_at(3, test::key_escape);
    if (c.way == Way::input_ends) vh.set_input("ab");
    Host host = vh.host();
    struct Seen final : SceneObserver {
      std::vector<std::string> started;
      void scene_started(const char* name) override { started.emplace_back(name); }
      void scene_ended(const char*) override {}
    } seen;
    // The window's close and the error come at a poll, where the window's events do.
    struct Strike final : PollObserver {
      VirtualHost* vh = nullptr;
      Way way{};
      bool struck = false;
      void before_poll(std::uint64_t) override {
        if (struck || vh->seconds() < 3) return;
        struck = true;
        if (way == Way::window_closed) throw WindowClosed{};
        if (way == Way::error) raise_error(ErrorNumber::overflow, "a test's fault");
      }
      void after_poll(std::uint64_t, const KeyString&) override {}
    } strike;
    strike.vh = &vh;
    strike.way = c.way;
    int machines = 0;
    ShowRounds rounds{.on_round =
                          [&](Machine& m, int) {
                            ++machines;
                            m.system.poll_observer = &strike;
                          },
                      .scenes = &seen};
    ShowDriver driver(host, rounds);
    bool text_shown = false;
    std::size_t scenes_before_the_end = 0;
    test::HostWatch watch;
    vh.observer = &watch;
    watch.present = [&](ClockUnits) {
      if (text_shown) driver.take(SceneStep::next);
    };
    watch.mode = [&](ClockUnits, const ScreenState& screen) {
      if (screen.mode != Mode::text) return;
      if (!text_shown) scenes_before_the_end = seen.started.size();
      text_shown = true;
      driver.take(SceneStep::beginning);
    };
    EXPECT_EQ(driver.play(), c.status);
    EXPECT_TRUE(text_shown);
    EXPECT_EQ(machines, 1) << "no jump";
    EXPECT_EQ(seen.started.size(), scenes_before_the_end);
  }
}

}  // namespace
}  // namespace vespera
