// The renderer's steps in this process: a failure inside the show, the temporaries of
// a failed run, and the guard of the program's main.
#include <gtest/gtest.h>

#include <stdexcept>

#include "process.hpp"
#include "render/plan.hpp"
#include "render/renderer.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

using test::listing;
using test::Scratch;

Plan plan_of(const std::vector<std::string>& args) {
  const Request r = read_command_line(args);
  EXPECT_EQ(r.kind, Request::Kind::render) << r.text;
  return r.plan;
}

// The renderer's steps in this process: a failure inside the show comes back as a fault.
TEST(Renderer, AnInternalFailureIsAFaultAndOneReportLine) {
  Scratch tmp;
  std::vector<std::string> args = {"--quiet", "--trace", tmp / "t.jsonl", "--audio", tmp / "a.wav"};
  if (test::have_program("ffmpeg")) args.insert(args.end(), {"--video", tmp / "v.mp4", "--fps", "5"});
  Renderer renderer(plan_of(args));
  ASSERT_FALSE(renderer.set_up());
  renderer.host().set_time_limit(5);  // the show waits past it: the host throws
  const Checked<int> played = renderer.play();
  ASSERT_FALSE(played.ok());
  EXPECT_NE(played.failure().why().find("internal failure: virtual host: time limit"), std::string::npos)
      << played.failure().why();

  Renderer again(plan_of(args));
  again.host().set_time_limit(5);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(again.run(err), 1);
  std::rewind(err);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_EQ(std::string(line).rfind("vespera-render: internal failure: ", 0), 0u) << line;
  EXPECT_EQ(std::fgets(line, sizeof line, err), nullptr) << "one line: " << line;
  std::fclose(err);
}

TEST(Renderer, TheTemporariesOfAFailedRunAreGone) {
  Scratch tmp;
  std::vector<std::string> args = {"--quiet", "--trace", tmp / "t.jsonl", "--shot", "end=" + (tmp / "e.png")};
  if (test::have_program("ffmpeg")) args.insert(args.end(), {"--video", tmp / "v.mp4", "--fps", "5"});
  {
    Renderer renderer(plan_of(args));
    renderer.host().set_time_limit(5);
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(renderer.run(err), 1);
    std::fclose(err);
  }
  EXPECT_TRUE(listing(tmp.dir).empty()) << testing::PrintToString(listing(tmp.dir));
}

TEST(Renderer, GuardMainTurnsAnEscapingExceptionIntoOneLineAndStatusOne) {
  testing::internal::CaptureStderr();
  const int status = guard_main("vespera-render", []() -> int { throw std::runtime_error("broken\nin two"); });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "vespera-render: internal failure: broken\\nin two\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(guard_main("vespera-render", []() -> int { throw 42; }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vespera-render: internal failure\n");
  EXPECT_EQ(guard_main("vespera-render", [] { return 7; }), 7);
}

}  // namespace
}  // namespace vespera
