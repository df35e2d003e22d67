// vespera-render --start: the outputs begin at a scene's start, and what they hold is
// the whole run's from there: stills, polls, sound, frames, the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process.hpp"
#include "scratch.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

using test::binary;
using test::read_file;
using test::Scratch;

// The program's path goes in first and --quiet straight after it, ahead of the caller's options.
// With no progress lines on standard error, the tests below can search it and count its newlines
// as messages alone.
test::ProcessResult render(std::vector<std::string> args) {
  args.insert(args.begin(), binary("vespera-render"));
  args.insert(args.begin() + 1, "--quiet");
  return test::run_process(std::move(args), {}, 120);
}

// Polls spread over the show, the last near its end.
const std::vector<int> polls = {1, 40, 400, 2000, 5000, 9000, 13000, 17000, 21000, 21600};

std::vector<std::string> shots_in(const Scratch& dir) {
  std::vector<std::string> args;
  // One still for each scene by name, except greetings_and_farewell, then one at the end and one
  // for each poll. Each option is a single string, such as --shot=poll:40=<dir>/poll-40.png, so
  // the list can be extended at either end without parting an option from its value.
  for (const Scene& s : scene_list) {
    if (std::string(s.name) != "greetings_and_farewell")
      args.push_back(std::string("--shot=") + s.name + "=" + (dir / s.name) + ".png");
  }
  args.push_back("--shot=end=" + (dir / "end.png"));
  for (const int p : polls)
    args.push_back("--shot=poll:" + std::to_string(p) + "=" + (dir / "poll-") + std::to_string(p) + ".png");
  return args;
}

TEST(RenderStart, EveryLaterSceneEndAndPollIsTheWholeRunsScreen) {
  Scratch full_dir;
  std::vector<std::string> args = shots_in(full_dir);
  // The whole run is rendered once, and its files are the reference for every start below. It has
  // to succeed, or there is nothing to compare with.
  ASSERT_EQ(render(args).status, 0);
  // Counting begins at 1 because starting at the first scene would skip nothing.
  for (std::size_t start = 1; start < scene_list.size(); ++start) {
    const std::string name = scene_list[start].name;
    SCOPED_TRACE("--start " + name);
    Scratch dir;
    std::vector<std::string> shots;
    for (std::size_t i = start; i < scene_list.size(); ++i) {
      if (i + 1 < scene_list.size())
        shots.push_back(std::string("--shot=") + scene_list[i].name + "=" + (dir / scene_list[i].name) + ".png");
    }
    shots.push_back("--shot=end=" + (dir / "end.png"));
    for (const int p : polls)
      shots.push_back("--shot=poll:" + std::to_string(p) + "=" + (dir / "poll-") + std::to_string(p) + ".png");
    shots.insert(shots.begin(), {"--start", name, "--trace", dir / "t.jsonl"});
    const auto r = render(shots);
    // A poll before the start is no still of this run: named, and the status says so.
    const bool some_poll_before = r.err.find("came before --start " + name) != std::string::npos;
    // The expected status follows from the message: 1 when a poll was named as too early,
    // otherwise 0. The two must agree, whichever polls a given start leaves behind.
    EXPECT_EQ(r.status, some_poll_before ? 1 : 0) << r.err;
    for (std::size_t i = start; i + 1 < scene_list.size(); ++i) {
      const std::string file = std::string(scene_list[i].name) + ".png";
      EXPECT_EQ(read_file(dir / file), read_file(full_dir / file)) << file;
    }
    EXPECT_EQ(read_file(dir / "end.png"), read_file(full_dir / "end.png"));
    int later_polls = 0;
    for (const int p : polls) {
      const std::string file = "poll-" + std::to_string(p) + ".png";
      const std::string taken = read_file(dir / file);
      // The "=" after the number keeps one poll from matching another: "poll:1=" is not found in
      // "poll:13000=", while "poll:1" would be.
      if (r.err.find("poll:" + std::to_string(p) + "=") != std::string::npos) {
        EXPECT_TRUE(taken.empty()) << file << " came before the start and is not written";
        continue;
      }
      ++later_polls;
      EXPECT_EQ(taken, read_file(full_dir / file)) << file;
    }
    // Later starts leave more polls behind, so the last scene is the hardest case. At least one
    // poll must still fall inside it, or the comparison above would never have run for that start.
    if (start == scene_list.size() - 1) {
      EXPECT_GT(later_polls, 0);
    }
    // The trace says where it began, then goes on with the scene.
    const std::string trace = read_file(dir / "t.jsonl");
    EXPECT_NE(trace.find("\"event\":\"start\",\"name\":\"" + name + "\"}\n"), std::string::npos);
    // Equal positions mean that the first scene event in the trace is the start of this very
    // scene, with no earlier scene's event ahead of it.
    EXPECT_EQ(trace.find("\"event\":\"scene\""),
              trace.find("\"event\":\"scene\",\"name\":\"" + name + "\",\"phase\":\"start\""));
  }
}

TEST(RenderStart, SoundAndFramesAreTheWholeRunsFromTheStartOn) {
  Scratch full, part;
  // Both runs stop after the same scene, so their outputs end at the same moment and can be lined
  // up from the back.
  ASSERT_EQ(
      render({"--stop-after", "lucky_star", "--audio", full / "a.wav", "--frames", full / "f", "--fps", "4"}).status,
      0);
  ASSERT_EQ(render({"--start", "lucky_star", "--stop-after", "lucky_star", "--audio", part / "a.wav", "--frames",
                    part / "f", "--fps", "4"})
                .status,
            0);
  // The samples after the WAV header: the start's are the whole run's last ones.
  const std::string whole = read_file(full / "a.wav").substr(44);
  const std::string from_start = read_file(part / "a.wav").substr(44);
  // The bound is 2 * 48000 * 5 = 480000 bytes, so a nearly empty file cannot pass as a matching
  // tail.
  ASSERT_GT(from_start.size(), 2u * 48000 * 5) << "the star plays for seconds";
  // This shows that the start really cut something off. It also keeps the unsigned subtraction in
  // the next check from wrapping, so it must stop the test when it fails.
  ASSERT_LT(from_start.size(), whole.size() / 2);
  EXPECT_TRUE(whole.compare(whole.size() - from_start.size(), from_start.size(), from_start) == 0);
  // The frames, numbered from the first written, are the whole run's last ones.
  const auto full_frames = test::listing(full / "f");
  const auto part_frames = test::listing(part / "f");
  ASSERT_FALSE(part_frames.empty());
  ASSERT_LT(part_frames.size(), full_frames.size());
  EXPECT_EQ(part_frames.front(), "frame-000000.png");
  // The offset between the two lists: with 50 frames in full and 12 in part, 38 are skipped and
  // part's frame 0 is compared with full's frame 38. This relies on both listings being in name
  // order.
  const std::size_t skipped = full_frames.size() - part_frames.size();
  for (std::size_t i = 0; i < part_frames.size(); ++i) {
    EXPECT_EQ(read_file(part / "f/" + part_frames[i]), read_file(full / "f/" + full_frames[i + skipped]))
        << part_frames[i];
  }
}

TEST(RenderStart, WhatComesBeforeTheStartIsRefusedOrNamed) {
  Scratch dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Status 2 is for option lines refused outright. The last case is accepted as a line but names a
  // key that falls before the start, and ends with 1.
  const std::vector<Case> cases = {
      {{"--start", "lucky_star", "--shot", "story_one=" + (dir / "s.png")},
       2,
       "story_one ends before --start lucky_star"},
      {{"--start", "lucky_star", "--stop-after", "first_tune"},
       2,
       "--stop-after first_tune ends before --start lucky_star"},
      {{"--start", "nowhere"}, 2, "--start"},
      {{"--start", "lucky_star", "--key", "20=esc", "--trace", dir / "t.jsonl"},
       1,
       "before --start lucky_star started"},
  };
  for (const Case& c : cases) {
    const auto r = render(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Checked once after all the cases, as they share the folder. It covers the last case too, which
  // asked for a trace and still must leave none.
  EXPECT_TRUE(test::listing(dir.dir).empty()) << "nothing written";
}

}  // namespace
}  // namespace vespera
