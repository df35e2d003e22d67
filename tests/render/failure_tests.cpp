// The renderer's steps in this process: a failure inside the show, the temporaries of
// a failed run, the one line each command-line fault is answered with, and the guard
// of the program's main.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/guard_main.hpp"
#include "process.hpp"
#include "render/plan.hpp"
#include "render/renderer.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

using test::binary;
using test::listing;
using test::Scratch;

Plan plan_of(const std::vector<std::string>& args) {
  const Request r = read_command_line(args);
  EXPECT_EQ(r.kind, Request::Kind::render) << r.text;
  return r.plan;
}

// The renderer's steps in this process: a show that waits for ever (here past a short
// time limit) comes back as a fault of the run, told in one line.
TEST(Renderer, AStalledShowIsAFaultAndOneReportLine) {
  Scratch tmp;
  std::vector<std::string> args = {"--quiet", "--trace", tmp / "t.jsonl", "--audio", tmp / "a.wav"};
  if (test::have_program("ffmpeg")) args.insert(args.end(), {"--video", tmp / "v.mp4", "--fps", "5"});
  Renderer renderer(plan_of(args));
  ASSERT_FALSE(renderer.set_up());
  renderer.host().set_time_limit(5);  // the show waits past it: the host throws
  const Checked<int> played = renderer.play();
  ASSERT_FALSE(played.ok());
  EXPECT_EQ(played.failure().why(), "the show was still waiting after 5 s of show time, and no key was to come");

  Renderer again(plan_of(args));
  again.host().set_time_limit(5);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(again.run(err), 1);
  std::rewind(err);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_EQ(std::string(line), "vespera-render: " + played.failure().why() + "\n");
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

// What a hostile or hurried user types, and the one line each program answers.
TEST(Messages, EachCommandLineFaultIsNamedInOneLine) {
  Scratch tmp;
  mkdir((tmp / "d").c_str(), 0777);
  mkdir((tmp / "bin").c_str(), 0777);
  mkdir((tmp / "bin/ffmpeg").c_str(), 0777);  // a folder by the name, on PATH
  struct Case {
    const char* program;
    std::vector<std::string> args;
    test::EnvChanges env;
    std::string err;  // the whole of standard error
    int status;
  };
  const std::string not_installed =
      "vespera-render: --video needs ffmpeg, which is not installed (Debian package ffmpeg)\n";
  const Case cases[] = {
      {"vespera-render",
       {"--key", "3601=a"},
       {},
       "vespera-render: --key 3601=a: '3601' is neither a time from 0 to 3600 seconds nor poll:N (see --help)\n",
       2},
      {"vespera-render",
       {"--key", "0x10=a"},
       {},
       "vespera-render: --key 0x10=a: '0x10' is neither a time from 0 to 3600 seconds nor poll:N (see --help)\n",
       2},
      {"vespera-render",
       {"--fps", ""},
       {},
       "vespera-render: --fps: wants a whole number from 1 to 1000, not '' (see --help)\n",
       2},
      {"vespera-render", {"--quiet", "--fps", "010", "--frames", tmp / "ten"}, {}, "", 0},
      {"vespera-render", {"--scal", "3"}, {}, "vespera-render: unknown option --scal (see --help)\n", 2},
      {"vespera", {"--scal", "3"}, {}, "vespera: unknown option --scal (see --help)\n", 2},
      {"vespera", {"--loop", "show.mp4"}, {}, "vespera: unexpected argument 'show.mp4' (see --help)\n", 2},
      {"vespera", {"--mute=maybe"}, {}, "vespera: --mute takes no value, not 'maybe' (see --help)\n", 2},
      {"vespera-render",
       {"--quiet=maybe"},
       {},
       "vespera-render: --quiet takes no value, not 'maybe' (see --help)\n",
       2},
      {"vespera-render",
       {"--stop-after", "\xff"},
       {},
       "vespera-render: --stop-after: unknown scene '\\xFF' (see --help)\n",
       2},
      {"vespera",
       {"--keys", "\xff\xfe"},
       {},
       "vespera: --keys: wants auto, window or stdin, not '\\xFF\\xFE' (see --help)\n",
       2},
      {"vespera-render",
       {"--video", tmp / "d"},
       {},
       "vespera-render: cannot write " + (tmp / "d") + " (--video): is a folder\n",
       2},
      {"vespera-render",
       {"--frames", tmp / "new", "--shot", "end=" + (tmp / "new/frame-000001.png")},
       {},
       "vespera-render: --shot end=" + (tmp / "new/frame-000001.png") + " names a file of --frames " + (tmp / "new") +
           "\n",
       2},
      {"vespera-render", {"--video", tmp / "v.mp4"}, {{"PATH", tmp / "bin"}}, not_installed, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{binary(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"--stop-after", "start"});  // a run that the line lets through stays short
    if (std::string(c.program) == "vespera") argv.resize(argv.size() - 2);
    const auto r = test::run_process(argv, c.env, 60);
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << c.program << " " << shown;
    EXPECT_EQ(r.status, c.status) << c.program << " " << shown;
  }
  // Without PATH, ffmpeg is looked for where the system's own default path says, as it is run.
  if (access("/usr/bin/ffmpeg", X_OK) == 0) {
    const auto r =
        test::run_process({binary("vespera-render"), "--quiet", "--stop-after", "start", "--video", tmp / "v.mp4"},
                          {{"PATH", std::nullopt}}, 120);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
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
  // The page hands the line to its own report.
  std::string reported;
  testing::internal::CaptureStderr();
  EXPECT_EQ(guard_main(
                "vespera", []() -> int { throw std::bad_alloc(); }, [&](const std::string& line) { reported = line; }),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(reported, "vespera: internal failure: std::bad_alloc");
}

}  // namespace
}  // namespace vespera
