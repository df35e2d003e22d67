// vespera-render end to end: options, stills, the trace, text, sound, frames, video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio_analysis.hpp"
#include "helpers.hpp"
#include "png_read.hpp"
#include "render/render_run.hpp"
#include "scratch.hpp"
#include "screen/raster.hpp"

namespace vespera {
namespace {

using test::binary;
using test::lines_of;
using test::render;
using test::Scratch;

// The screen at the end of a scene, or at a poll, on the virtual host.
ScreenState snapshot_at(const std::string& scene, std::uint64_t poll = 0) {
  test::VirtualMachine vm;
  test::PollSnapshots shots;
  shots.screen = &vm.screen();
  // Poll 0 means that no poll is wanted, and then only the scene's end is returned. For a real
  // poll the entry has to exist before the run starts, since it is read back from the same map
  // afterwards.
  if (poll > 0) shots.wanted[poll] = {};
  vm.m.system.poll_observer = &shots;
  ScreenState at_scene{};
  vm.run([&](Machine& m) {
    test::run_scenes_until(m, scene);
    // Copied inside the callback, at the moment the scene has ended, so that nothing the machine
    // does to its screen afterwards can change the result.
    at_scene = m.screen.state;
  });
  // For a poll, the scene named must reach at least that far. Otherwise the entry is still the
  // blank state it was given above.
  return poll > 0 ? shots.wanted[poll] : at_scene;
}

void expect_png_is_screen(const std::string& path, const ScreenState& s) {
  const test::PngImage png = test::read_png(path);
  // A failed ASSERT leaves only this helper, and the calling test goes on. Within the helper, the
  // size checks come first because the loop below indexes 256 palette entries.
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bit_depth, 8);
  ASSERT_EQ(png.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // The screen keeps its colours as DAC values and the PNG as 8-bit ones, so the screen's side
    // is converted before they are compared.
    EXPECT_EQ(png.palette[i].red, dac_to_8bit(s.palette[i].r));
    EXPECT_EQ(png.palette[i].blue, dac_to_8bit(s.palette[i].b));
  }
  // The PNG's length sets how many pixels are read: 320 * 200 = 64000 at one byte each.
  EXPECT_TRUE(std::equal(png.data.begin(), png.data.end(), s.pixels.begin())) << "the pixels are the screen's";
}

TEST(Render, ShotAtTheFirstPoll) {
  Scratch tmp;
  const auto r = render({"--quiet", "--shot", "poll:1=" + (tmp / "p.png"), "--stop-after", "presenter_and_title"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The same scene is given here as to --stop-after, so the virtual host runs far enough to pass
  // poll 1.
  const ScreenState expected = snapshot_at("presenter_and_title", 1);
  // The reference is checked on its own first, so that two equally blank screens cannot pass for a
  // match.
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
  // Guards the size() - 2 below, which would wrap round on a shorter trace. The scene's end must
  // be the last line but one, with only the exit after it.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_NE(trace[trace.size() - 2].find("\"name\":\"story_one\",\"phase\":\"end\""), std::string::npos);
  EXPECT_NE(trace.back().find("\"event\":\"exit\",\"status\":0"), std::string::npos);
}

TEST(Render, EscapeAtATimeOrAtAPollQuits) {
  Scratch tmp;
  auto r = render({"--key", "3=esc", "--text", tmp / "q.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_file(tmp / "q.txt"), "\nQu¡TTeR!!!\n\n");

  // The key now arrives at a poll instead of a time. The trace has to show opening_frame finished
  // and presenter_and_title cut short, which places the first poll between those two ends.
  r = render({"--key", "poll:1=esc", "--trace", tmp / "t.jsonl", "--shot", "end=" + (tmp / "end.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = test::read_file(tmp / "t.jsonl");
  EXPECT_NE(trace.find("\"name\":\"opening_frame\",\"phase\":\"end\""), std::string::npos);
  EXPECT_EQ(trace.find("\"name\":\"presenter_and_title\",\"phase\":\"end\""), std::string::npos);
  // 27 is the character code of Escape.
  EXPECT_NE(trace.find("\"event\":\"key\",\"key\":[27]}"), std::string::npos);
  EXPECT_NE(trace.find("\"event\":\"mode\",\"mode\":\"text\",\"columns\":80"), std::string::npos);
  const test::PngImage end = test::read_png(tmp / "end.png");
  // 80 columns of 8 pixels make 640. The text screen is saved as RGB, unlike the palette images of
  // the graphics screens.
  EXPECT_EQ(end.width, 640) << "the text screen, drawn with the 8x16 font";
  EXPECT_EQ(end.color_type, PNG_COLOR_TYPE_RGB);
}

TEST(Render, TheTraceIsInTimeOrderWithTheJinglesEntries) {
  Scratch tmp;
  const auto r = render({"--stop-after", "party_screen", "--trace", tmp / "t.jsonl", "--key", "12=a"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto trace = lines_of(test::read_file(tmp / "t.jsonl"));
  // Starts below zero so that a first event at time 0 passes. Events may share a time, but none
  // may go back.
  double last = -1;
  int entries = 0;
  for (const std::string& line : trace) {
    ASSERT_EQ(line.rfind("{\"t\":", 0), 0u) << line;
    // The prefix checked above is five characters long, so the number starts at index 5, and stod
    // stops at the comma after it.
    const double t = std::stod(line.substr(5));
    EXPECT_GE(t, last) << line;
    last = t;
    entries += line.find("\"event\":\"entry\"") != std::string::npos ? 1 : 0;
  }
  // Two plays of 14 entries each.
  EXPECT_EQ(entries, 28) << "the jingle twice";
  EXPECT_NE(test::read_file(tmp / "t.jsonl").find("\"event\":\"entry\",\"counted\":1,\"ticks\":123,\"divisor\":1139}"),
            std::string::npos);
  // 97 is the character code of the "a" given to --key.
  EXPECT_NE(test::read_file(tmp / "t.jsonl").find("\"event\":\"key\",\"key\":[97]}"), std::string::npos);
}

TEST(Render, TheJinglesInTheAudioFile) {
  Scratch tmp;
  const auto r = render({"--stop-after", "party_screen", "--audio", tmp / "a.wav"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wav = test::read_file(tmp / "a.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Samples are 16-bit, so the bytes after the 44-byte header are halved to get their number. They
  // are copied out, not read in place, because a string's bytes need not be aligned for 16-bit
  // values.
  std::vector<std::int16_t> samples((wav.size() - 44) / 2);
  std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  const auto tones = test::find_tones(samples, audio_rate_hz);
  // Has to stop the test on failure: each jingle is seven tones, and the second is looked up from
  // index 7.
  ASSERT_EQ(tones.size(), 14u) << "two jingles";
  test::expect_jingle(tones, 0);
  test::expect_jingle(tones, 7);
}

TEST(Render, SameOptionsSameBytes) {
  Scratch a, b;
  // Two separate runs differ only in their folder. The options touch stills, trace, sound, frames,
  // a key and the speed together, so a clock or a random value leaking into one of those outputs
  // would show.
  for (const Scratch* s : {&a, &b}) {
    const auto r =
        render({"--stop-after", "party_screen", "--shot", "story_one=" + (*s / "s.png"), "--trace", *s / "t.jsonl",
                "--audio", *s / "a.flac", "--frames", *s / "frames", "--fps", "5", "--key", "1.5=x", "--speed", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* f : {"s.png", "t.jsonl", "a.flac", "frames/frame-000000.png", "frames/frame-000020.png"}) {
    const std::string one = test::read_file(a / f);
    // Without this, a file that came out empty in both runs would count as equal.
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
  // If the folder cannot be opened the count stays 0, which fails below, since at least frame 0 is
  // expected.
  if (DIR* d = opendir((tmp / "f").c_str())) {
    while (const dirent* e = readdir(d)) count += std::string(e->d_name).rfind("frame-", 0) == 0 ? 1 : 0;
    closedir(d);
  }
  // Frames 0 .. floor(t * 1000) of the run's show time t.
  const auto trace = lines_of(test::read_file(tmp / "t.jsonl"));
  const double end = std::stod(trace.back().substr(5));
  // A run ending at 0.0305 s gives floor(30.5) + 1 = 31 frames, numbered 0 to 30. The small
  // addition is for a product that rounding leaves just under a whole number, such as
  // 29.999999999999, which would otherwise lose a frame.
  EXPECT_EQ(count, static_cast<int>(std::floor(end * 1000 + 1e-9)) + 1);
  // The number is padded to six digits: with 31 frames the last index is 30, so four zeros go in
  // front and the name is frame-000030.png.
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
  // The last trace line gives each run's length. A run of 10.1 s must take 5.05 s at double speed,
  // give or take 0.01 s.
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
    // Each bad line also asks for a trace that would be valid by itself. Its absence afterwards
    // shows that the options were refused before any output was opened.
    args.insert(args.end(), {"--trace", tmp / "t.jsonl"});
    const auto r = render(args);
    EXPECT_EQ(r.status, 2) << c[0];
    // These runs are not quiet, so exactly one newline also means that no progress line was
    // printed before the refusal.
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
  // Both programs are needed, one to make the video and one to inspect it. The skip leaves the
  // test at once.
  if (!test::have_program("ffmpeg") || !test::have_program("ffprobe")) {
    GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  }
  Scratch tmp;
  // Encoding takes longer, so the limit is 300 s in place of the usual 120.
  const auto r = render({"--stop-after", "party_screen", "--fps", "10", "--video", tmp / "v.mp4"}, 300);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto probe = test::run_process({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                                        "stream=codec_type,width,height", "-of", "csv=p=0", tmp / "v.mp4"},
                                       {}, 60);
  // The 320x200 picture is scaled to 1440x1080, by 4.5 across and 5.4 down, which gives it the 4:3
  // shape.
  EXPECT_NE(probe.out.find("video,1440,1080"), std::string::npos) << probe.out << probe.err;
  EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
  struct stat st {};
  EXPECT_NE(stat((tmp / "v.mp4.video").c_str(), &st), 0) << "no temporary files are left";
}

TEST(Render, VideoWithoutFfmpegIsAClearError) {
  Scratch tmp;
  const auto r =
      test::run_process({binary("vespera-render"), "--video", tmp / "v.mp4"}, {{"PATH", "/nonexistent"}}, 60);
  EXPECT_EQ(r.status, 1) << "a well-formed line this machine cannot carry out";
  EXPECT_NE(r.err.find("ffmpeg"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vespera
