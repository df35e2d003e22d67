// vespera-render end to end: options, stills, the trace, text, sound, frames, video.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "audio_analysis.hpp"
#include "helpers.hpp"
#include "png_read.hpp"
#include "process.hpp"
#include "render/plan.hpp"
#include "render/renderer.hpp"
#include "scratch.hpp"
#include "screen/raster.hpp"

namespace vespera {
namespace {

using test::binary;
using test::Scratch;

test::ProcessResult render(std::vector<std::string> args, double timeout = 120) {
  args.insert(args.begin(), binary("vespera-render"));
  return test::run_process(std::move(args), {}, timeout);
}

// The screen at the end of a scene, or at a poll, on the virtual host.
ScreenState snapshot_at(const std::string& scene, std::uint64_t poll = 0) {
  test::VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  if (poll > 0) shots.wanted[poll] = {};
  vm.m.system.poll_observer = &shots;
  ScreenState at_scene{};
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, scene);
    at_scene = m.screen.state;
  });
  return poll > 0 ? shots.wanted[poll] : at_scene;
}

void expect_png_is_screen(const std::string& path, const ScreenState& s) {
  const test::PngImage png = test::read_png(path);
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bit_depth, 8);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(png.palette[i].red, dac_to_8bit(s.palette[i].r));
    EXPECT_EQ(png.palette[i].blue, dac_to_8bit(s.palette[i].b));
  }
  EXPECT_TRUE(std::equal(png.data.begin(), png.data.end(), s.pixels.begin())) << "the pixels are the screen's";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

TEST(Render, ShotAtTheFirstPoll) {
  Scratch tmp;
  const auto r = render({"--quiet", "--shot", "poll:1=" + (tmp / "p.png"), "--stop-after", "presenter_and_title"});
  ASSERT_EQ(r.status, 0) << r.err;
  const ScreenState expected = snapshot_at("presenter_and_title", 1);
  EXPECT_EQ(expected.pixel(32, 32), 32) << "the whole opening frame";
  expect_png_is_screen(tmp / "p.png", expected);
}

TEST(Render, StopAfterAScene) {
  Scratch tmp;
  const auto r =
      render({"--stop-after", "story_one", "--shot", "story_one=" + (tmp / "x.png"), "--trace", tmp / "t.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_png_is_screen(tmp / "x.png", snapshot_at("story_one"));
  const auto trace = lines_of(test::read_file(tmp / "t.jsonl"));
  ASSERT_GE(trace.size(), 2u);
  EXPECT_NE(trace[trace.size() - 2].find("\"name\":\"story_one\",\"phase\":\"end\""), std::string::npos);
  EXPECT_NE(trace.back().find("\"event\":\"exit\",\"status\":0"), std::string::npos);
}

TEST(Render, EscapeAtATimeOrAtAPollQuits) {
  Scratch tmp;
  auto r = render({"--key", "3=esc", "--text", tmp / "q.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_file(tmp / "q.txt"), "\nQu¡TTeR!!!\n\n");

  r = render({"--key", "poll:1=esc", "--trace", tmp / "t.jsonl", "--shot", "end=" + (tmp / "end.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = test::read_file(tmp / "t.jsonl");
  EXPECT_NE(trace.find("\"name\":\"opening_frame\",\"phase\":\"end\""), std::string::npos);
  EXPECT_EQ(trace.find("\"name\":\"presenter_and_title\",\"phase\":\"end\""), std::string::npos);
  EXPECT_NE(trace.find("\"event\":\"key\",\"key\":[27]}"), std::string::npos);
  EXPECT_NE(trace.find("\"event\":\"mode\",\"mode\":\"text\",\"columns\":80"), std::string::npos);
  const test::PngImage end = test::read_png(tmp / "end.png");
  EXPECT_EQ(end.width, 640) << "the text screen, drawn with the 8x16 font";
  EXPECT_EQ(end.color_type, PNG_COLOR_TYPE_RGB);
}

TEST(Render, TheTraceIsInTimeOrderWithTheJinglesEntries) {
  Scratch tmp;
  const auto r = render({"--stop-after", "party_screen", "--trace", tmp / "t.jsonl", "--key", "12=a"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto trace = lines_of(test::read_file(tmp / "t.jsonl"));
  double last = -1;
  int entries = 0;
  for (const std::string& line : trace) {
    ASSERT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
    const double t = std::stod(line.substr(5));
    EXPECT_GE(t, last) << line;
    last = t;
    entries += line.find("\"event\":\"entry\"") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(entries, 28) << "the jingle twice";
  EXPECT_NE(test::read_file(tmp / "t.jsonl").find("\"event\":\"entry\",\"counted\":1,\"ticks\":123,\"divisor\":1139}"),
            std::string::npos);
  EXPECT_NE(test::read_file(tmp / "t.jsonl").find("\"event\":\"key\",\"key\":[97]}"), std::string::npos);
}

TEST(Render, TheJinglesInTheAudioFile) {
  Scratch tmp;
  const auto r = render({"--stop-after", "party_screen", "--audio", tmp / "a.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wav = test::read_file(tmp / "a.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  std::vector<std::int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  const auto tones = test::find_tones(samples, audio_rate_hz);
  ASSERT_EQ(tones.size(), 14u) << "two jingles";
  test::expect_jingle(tones, 0);
  test::expect_jingle(tones, 7);
}

TEST(Render, SameOptionsSameBytes) {
  Scratch a, b;
  for (const Scratch* s : {&a, &b}) {
    const auto r =
        render({"--stop-after", "party_screen", "--shot", "story_one=" + (*s / "s.png"), "--trace", *s / "t.jsonl",
                "--audio", *s / "a.flac", "--frames", *s / "frames", "--fps", "5", "--key", "1.5=x", "--speed", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* f : {"s.png", "t.jsonl", "a.flac", "frames/frame-000000.png", "frames/frame-000020.png"}) {
    const std::string one = test::read_file(a / f);
    EXPECT_FALSE(one.empty()) << f;
    EXPECT_EQ(one, test::read_file(b / f)) << f;
  }
}

TEST(Render, FramesAtTheirRate) {
  Scratch tmp;
  const auto r =
      render({"--stop-after", "opening_frame", "--frames", tmp / "f", "--fps", "1000", "--trace", tmp / "t.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  int count = 0;
  if (DIR* d = opendir((tmp / "f").c_str())) {
    while (const dirent* e = readdir(d)) count += std::string(e->d_name).rfind("frame-", 0) == 0 ? 1 : 0;
    closedir(d);
  }
  // Frames 0 .. floor(t * 1000) of the run's show time t.
  const auto trace = lines_of(test::read_file(tmp / "t.jsonl"));
  const double end = std::stod(trace.back().substr(5));
  EXPECT_EQ(count, static_cast<int>(std::floor(end * 1000 + 1e-9)) + 1);
  const test::PngImage last = test::read_png(
      tmp / ("f/frame-" + std::string(6 - std::to_string(count - 1).size(), '0') + std::to_string(count - 1) + ".png"));
  EXPECT_EQ(last.width, 320);
}

TEST(Render, SpeedChangesThePaceButNotTheMusic) {
  Scratch tmp;
  auto r = render({"--stop-after", "story_one", "--trace", tmp / "t1.jsonl"});
  ASSERT_EQ(r.status, 0);
  r = render({"--stop-after", "story_one", "--trace", tmp / "t2.jsonl", "--speed", "2"});
  ASSERT_EQ(r.status, 0);
  const double normal = std::stod(lines_of(test::read_file(tmp / "t1.jsonl")).back().substr(5));
  const double fast = std::stod(lines_of(test::read_file(tmp / "t2.jsonl")).back().substr(5));
  EXPECT_NEAR(fast, normal / 2, 0.01);
}

TEST(Render, BadOptionsEndWithStatusTwoBeforeAnythingIsRendered) {
  Scratch tmp;
  const std::vector<std::vector<std::string>> cases = {
      {"--shot", "nowhere=" + (tmp / "a.png")},
      {"--shot", "poll:0=" + (tmp / "a.png")},
      {"--shot", "story_one"},
      {"--shot", "story_one=/no/such/folder/a.png"},
      {"--stop-after", "end"},
      {"--key", "3=escape"},
      {"--key", "soon=esc"},
      {"--key", "-1=esc"},
      {"--fps", "0"},
      {"--speed", "0"},
      {"--audio", tmp / "a.mp3"},
      {"--video", tmp / "a.avi"},
      {"--text", "/no/such/folder/q.txt"},
      {"--no-such-option"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c;
    args.insert(args.end(), {"--trace", tmp / "t.jsonl"});
    const auto r = render(args);
    EXPECT_EQ(r.status, 2) << c[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one clear line: " << r.err;
    EXPECT_EQ(r.err.rfind("vespera-render: ", 0), 0u) << r.err;
    struct stat st {};
    EXPECT_NE(stat((tmp / "t.jsonl").c_str(), &st), 0) << "nothing was written for " << c[0];
  }
  EXPECT_EQ(render({"--help"}).status, 0);
  const auto v = render({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_NE(v.out.find("vespera-render"), std::string::npos);
}

TEST(Render, VideoThroughFfmpeg) {
  if (!test::have_program("ffmpeg") || !test::have_program("ffprobe")) {
    GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  }
  Scratch tmp;
  const auto r = render({"--stop-after", "party_screen", "--fps", "10", "--video", tmp / "v.mp4"}, 300);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto probe = test::run_process({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                        "stream=codec_type,width,height", "-of", "csv=p=0", tmp / "v.mp4"},
                                       {}, 60);
  EXPECT_NE(probe.out.find("video,1280,960"), std::string::npos) << probe.out << probe.err;
  EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
  struct stat st {};
  EXPECT_NE(stat((tmp / "v.mp4.video").c_str(), &st), 0) << "no temporary files are left";
}

TEST(Render, VideoWithoutFfmpegIsAClearError) {
  Scratch tmp;
  const auto r =
      test::run_process({binary("vespera-render"), "--video", tmp / "v.mp4"}, {{"PATH", "/nonexistent"}}, 60);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vespera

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

namespace vespera {
namespace {

using test::listing;
using test::Scratch;

int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string last_line(const std::string& text) {
  const auto lines = lines_of(text);
  return lines.empty() ? std::string() : lines.back();
}

// Every pace factor the check takes runs the whole show; the others are refused there.
TEST(RenderSpeed, TheCheckTakesOnlySpeedsThatRunTheWholeShow) {
  Scratch tmp;
  for (const char* speed :
       {"0.02", "0.0239", "0.02399", "1e-9", "1e-12", "1e-300", "1000.5", "1e30", "nan", "inf", "0", "-1"}) {
    const auto r = render({"--quiet", "--speed", speed, "--trace", tmp / "t.jsonl"}, 60);
    EXPECT_EQ(r.status, 2) << speed << ": " << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("from 0.024 to 1000"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(listing(tmp.dir).empty());
  const auto normal = render({"--quiet", "--text", tmp / "farewell.txt"});
  ASSERT_EQ(normal.status, 0) << normal.err;
  for (const char* speed : {"0.024", "1000"}) {
    const auto r = render({"--quiet", "--speed", speed, "--trace", tmp / "t.jsonl", "--text", tmp / "t.txt"}, 120);
    ASSERT_EQ(r.status, 0) << speed << ": " << r.err;
    EXPECT_EQ(r.err, "") << speed;
    const std::string trace = test::read_file(tmp / "t.jsonl");
    EXPECT_NE(last_line(trace).find("\"event\":\"exit\",\"status\":0"), std::string::npos) << speed;
    EXPECT_NE(trace.find("\"name\":\"greetings_and_farewell\",\"phase\":\"start\""), std::string::npos) << speed;
    EXPECT_EQ(test::read_file(tmp / "t.txt"), test::read_file(tmp / "farewell.txt")) << speed << ": the farewell";
  }
}

// Devices, FIFOs and standard output are written as they are; a symlink stays a link.
TEST(RenderOutputs, SpecialFilesInPlaceSymlinksKeptAndDashForStandardOutput) {
  Scratch tmp;
  const std::vector<std::string> short_run = {"--quiet", "--stop-after", "opening_frame"};
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = short_run;
    args.insert(args.end(), more.begin(), more.end());
    return render(args);
  };
  ASSERT_EQ(run({"--trace", tmp / "plain.jsonl", "--text", tmp / "plain.txt", "--audio", tmp / "plain.wav"}).status, 0);
  const std::string trace = test::read_file(tmp / "plain.jsonl");
  ASSERT_FALSE(trace.empty());

  // A FIFO with its reader waiting.
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0666), 0);
  const int reader = open((tmp / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto r = run({"--trace", tmp / "fifo"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(got, trace) << "the reader has the trace";
  struct stat st {};
  ASSERT_EQ(lstat((tmp / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still one";

  // A device, reached through a symlink: its fault is reported, the link stays.
  ASSERT_EQ(symlink("/dev/full", (tmp / "full").c_str()), 0);
  for (const std::string option : {"--trace", "--shot"}) {
    r = run({option, option == "--shot" ? "end=" + (tmp / "full") : tmp / "full"});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + (tmp / "full") + ": No space left on device"), std::string::npos) << r.err;
  }
  ASSERT_EQ(lstat((tmp / "full").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A symlink to a regular file, relative, and one that dangles: their targets are written.
  std::system(("echo old > '" + (tmp / "real.jsonl") + "'").c_str());
  ASSERT_EQ(symlink("real.jsonl", (tmp / "link").c_str()), 0);
  ASSERT_EQ(symlink("made.txt", (tmp / "dangling").c_str()), 0);
  r = run({"--trace", tmp / "link", "--text", tmp / "dangling"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_file(tmp / "real.jsonl"), trace);
  EXPECT_EQ(test::read_file(tmp / "made.txt"), test::read_file(tmp / "plain.txt"));
  for (const char* link : {"link", "dangling"}) {
    ASSERT_EQ(lstat((tmp / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }

  // Standard output: "-", and a name that leads to it.
  for (const char* option : {"--trace", "--text", "--audio"}) {
    r = run({option, "-"});
    EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    const char* plain = std::string(option) == "--trace" ? "plain.jsonl" : option[2] == 't' ? "plain.txt" : "plain.wav";
    EXPECT_EQ(r.out, test::read_file(tmp / plain)) << option;
  }
  ASSERT_EQ(symlink("/dev/stdout", (tmp / "out").c_str()), 0);
  r = run({"--trace", tmp / "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, trace);
  ASSERT_EQ(lstat((tmp / "out").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Standard output a pipe, as in `vespera-render --trace /dev/stdout | ...`.
  const std::string command =
      binary("vespera-render") + " --quiet --stop-after opening_frame --trace '" + (tmp / "out") + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  got.clear();
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) got.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(got, trace);
}

// Outputs that cannot be written are refused before the run: status 2, nothing made.
TEST(RenderOutputs, FoldersEmptyNamesAndOneFileTwiceAreRefusedAtTheCheck) {
  Scratch tmp;
  mkdir((tmp / "d.mp4").c_str(), 0777);
  mkdir((tmp / "d").c_str(), 0777);
  const std::vector<std::string> before = listing(tmp.dir);
  const std::vector<std::vector<std::string>> cases = {
      {"--trace", tmp / "d/"},
      {"--trace", tmp / "d"},
      {"--trace", "."},
      {"--audio", tmp / "d.mp4"},
      {"--trace", tmp / "x", "--text", tmp / "x"},
      {"--trace", tmp / "a.wav", "--audio", tmp / "a.wav"},
      {"--shot", "story_one=" + (tmp / "s.png"), "--shot", "end=" + (tmp / "s.png")},
      {"--audio", ""},
      {"--trace", ""},
      {"--text", ""},
      {"--frames", ""},
      {"--stop-after", ""},
      {"--frames", tmp / "newdir", "--key", "soon=esc"},
      {"--frames", tmp / "newdir", "--fps", "0"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), c.begin(), c.end());
    const auto r = render(args, 60);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(c) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_EQ(listing(tmp.dir), before) << testing::PrintToString(c);
  }
  if (test::have_program("ffmpeg")) {
    for (const auto& c : std::vector<std::vector<std::string>>{
             {"--video", tmp / "d.mp4"}, {"--video", ""}, {"--video", tmp / "v.mp4", "--trace", tmp / "v.mp4"}}) {
      const auto r = render(c, 60);
      EXPECT_EQ(r.status, 2) << testing::PrintToString(c) << r.err;
      EXPECT_EQ(listing(tmp.dir), before) << testing::PrintToString(c);
    }
  }
}

// Does a process other than except name the text on its command line (ffmpeg, a child)?
bool process_names(const std::string& text, pid_t except) {
  DIR* proc = opendir("/proc");
  bool found = false;
  while (const dirent* e = proc ? readdir(proc) : nullptr) {
    if (std::string(e->d_name).find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::to_string(except) == e->d_name) continue;
    std::string cmdline = test::read_file("/proc/" + std::string(e->d_name) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) != std::string::npos) found = true;
  }
  if (proc) closedir(proc);
  return found;
}

TEST(RenderSignals, AStopSignalDuringVideoRemovesTheTemporariesAndStopsFfmpeg) {
  if (!test::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Scratch tmp;
    test::Process p({binary("vespera-render"), "--quiet", "--video", tmp / "v.mp4", "--audio", tmp / "a.wav"}, {});
    // Until ffmpeg has its file, and a little longer so that it is busy encoding.
    for (int i = 0; i < 1000 && !process_names(tmp.dir, p.pid()); ++i) usleep(10'000);
    ASSERT_TRUE(process_names(tmp.dir, p.pid())) << "ffmpeg runs";
    usleep(300'000);
    ASSERT_FALSE(listing(tmp.dir).empty());
    kill(p.pid(), signal);
    const auto r = p.wait(30);
    EXPECT_LT(r.seconds, 30) << "ended by the signal: " << signal;
    EXPECT_EQ(r.status, -1) << "ended by the signal, not with a status: " << signal;
    EXPECT_TRUE(listing(tmp.dir).empty()) << signal << ": " << testing::PrintToString(listing(tmp.dir));
    for (int i = 0; i < 100 && process_names(tmp.dir, p.pid()); ++i) usleep(10'000);
    EXPECT_FALSE(process_names(tmp.dir, p.pid())) << "ffmpeg is stopped: " << signal;
  }
}

// A full disk under --frames (here a file size limit of zero): one report, status 1.
TEST(RenderOutputs, TheFirstWriteErrorStopsTheRunWithOneReport) {
  Scratch tmp;
  // The limit for the renderer alone; its standard error goes through a pipe to a process
  // without the limit.
  const auto r = test::run_process(
      {"/bin/bash", "-c", "( trap '' XFSZ; ulimit -f 0; \"$0\" \"$@\" ) 2>&1 | cat; exit ${PIPESTATUS[0]}",
       binary("vespera-render"), "--quiet", "--frames", tmp / "f", "--fps", "70"},
      {}, 120);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(count_lines(r.out), 1) << r.out.substr(0, 2000);
  EXPECT_EQ(r.out.find("libpng"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_LT(r.seconds, 20) << "the run stopped at the first fault";
  EXPECT_TRUE(listing(tmp / "f").empty()) << "no temporaries: " << testing::PrintToString(listing(tmp / "f"));
}

TEST(Render, ShotsNeverTakenEndWithStatusOneAndKeysNeverPressedAreNamed) {
  Scratch tmp;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // a part of each line of standard error, in order
  };
  const Case cases[] = {
      {{"--shot", "poll:99999999=" + (tmp / "a.png")},
       1,
       {"--shot poll:99999999=" + (tmp / "a.png") + " was not taken"}},
      {{"--stop-after", "story_one", "--shot", "story_two=" + (tmp / "b.png")},
       1,
       {"story_two=" + (tmp / "b.png") + " was not taken: the run ended at "}},
      {{"--key", "poll:1=esc", "--shot", "party_screen=" + (tmp / "c.png")},
       1,
       {"party_screen=" + (tmp / "c.png") + " was not taken"}},
      {{"--stop-after", "story_one", "--key", "3000=a", "--key", "poll:99999=b"},
       0,
       {"--key 3000=a was not pressed", "--key poll:99999=b was not pressed"}},
      {{"--stop-after", "story_one", "--key", "1=a", "--key", "poll:2=b", "--shot", "poll:3=" + (tmp / "d.png"),
        "--shot", "story_one=" + (tmp / "e.png")},
       0,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = render(args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("vespera-render: ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << c.lines[i] << " in " << lines[i];
    }
  }
}

TEST(Render, MessagesSayWhatIsWrongOnOneLine) {
  Scratch tmp;
  auto r = render({"--speed", "1e30"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("1000"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("above 0"), std::string::npos) << r.err;
  r = render({"--shot", "poll:abc=" + (tmp / "a.png")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("count from 1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("abc"), std::string::npos) << r.err;
  r = render({"--trace", tmp / "no\nsuch/t.jsonl"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(count_lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("no\\nsuch"), std::string::npos) << r.err;
  // A name of 250 characters is valid, whatever the temporary beside it is called.
  const std::string long_name = std::string(244, 'n') + ".jsonl";
  r = render({"--quiet", "--stop-after", "opening_frame", "--trace", tmp / long_name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(test::read_file(tmp / long_name).empty());
  EXPECT_EQ(listing(tmp.dir), std::vector<std::string>{long_name});
}

}  // namespace
}  // namespace vespera
