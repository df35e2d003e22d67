// The progress lines: in place on a terminal, plain and spaced out in a log, and the last
// line saying what was written; driven by a clock of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/progress.hpp"
#include "render_run.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

// What a Progress wrote, read back.
class Captured {
 public:
  Captured() : file_(open_memstream(&text_, &size_)) {}
  ~Captured() {
    std::fclose(file_);
    std::free(text_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

TEST(ProgressText, SizesAndTimes) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 bytes"},   {1, "1 byte"},           {999, "999 bytes"},
               {1000, "1.0 kB"}, {14'250'000, "14.2 MB"}, {2'345'000'000, "2.35 GB"}};
  for (const auto& s : sizes) EXPECT_EQ(size_text(s.bytes), s.text);
  const struct {
    double seconds;
    const char* text;
  } times[] = {{0, "0.0 s"}, {12.34, "12.3 s"}, {59.9, "59.9 s"}, {60, "1 min 00 s"}, {125.4, "2 min 05 s"}};
  for (const auto& t : times) EXPECT_EQ(duration_text(t.seconds), t.text);
}

// A log gets the first moment at once, then a line at most every 5 s however often it is
// told, each line whole and plain; the rate and time left once a second has passed.
TEST(Progress, ALogGetsAPlainLineEveryFiveSeconds) {
  Captured out;
  double now = 100;
  Progress p(out.file(), false, [&] { return now; });
  p.expect(100);
  for (int tenth = 0; tenth <= 120; ++tenth) {
    now = 100 + tenth / 10.0;
    p.show(tenth * 0.5, tenth < 60 ? "story_one" : "party_screen");  // 5x real time
  }
  p.step("encoding the last frames and joining the sound");
  now = 114;
  p.finished("v.mp4 (14.2 MB)", 60);
  EXPECT_EQ(test::lines_of(out.text()), (std::vector<std::string>{
                                            "vespera-render: 0% story_one, 0.0 of 100.0 s of the show",
                                            "vespera-render: 25% story_one, 25.0 of 100.0 s of the show, 5.0x "
                                            "real time, 15.0 s left",
                                            "vespera-render: 50% party_screen, 50.0 of 100.0 s of the show, 5.0x "
                                            "real time, 10.0 s left",
                                            "vespera-render: wrote v.mp4 (14.2 MB) in 14.0 s, 4.3x real time",
                                        }));
}

// A terminal's one line is redrawn in place, at most ten times a second but at once for
// a new scene, and wiped before the last line.
TEST(Progress, ATerminalLineIsRedrawnInPlaceAndWiped) {
  Captured out;
  double now = 0;
  Progress p(out.file(), true, [&] { return now; });
  p.expect(50);
  p.show(0, "start");
  now = 0.05;
  p.show(0.1, "start");  // too soon: not drawn
  p.show(0.1, "opening_frame");
  now = 2;
  p.show(10, "opening_frame");
  now = 4;
  p.finished("nothing", 0);
  EXPECT_EQ(out.text(),
            "\r\x1b[K[  0%] start  0.0 of 50.0 s"
            "\r\x1b[K[  0%] opening_frame  0.1 of 50.0 s"
            "\r\x1b[K[ 20%] opening_frame  10.0 of 50.0 s  5.0x real time, 8.0 s left"
            "\r\x1b[K"
            "vespera-render: wrote nothing in 4.0 s\n");
}

// A render whose standard error is a pipe, as under a build service: its log is plain
// lines, the first at the start, the last saying what was written, how large and how long.
TEST(Progress, ARenderIntoALogSaysWhatItWrote) {
  test::Scratch tmp;
  const auto r = test::render({"--stop-after", "story_one", "--trace", tmp / "t.jsonl", "--shot",
                               "story_one=" + (tmp / "s.png"), "--frames", tmp / "f", "--fps", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = test::lines_of(r.err);
  ASSERT_GE(lines.size(), 2u) << r.err;
  EXPECT_EQ(r.err.find_first_of("\r\x1b"), std::string::npos) << "no terminal codes in a log";
  EXPECT_EQ(lines.front(), "vespera-render: 0% start, 0.0 of 10.1 s of the show");
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("vespera-render: ", 0), 0u) << line;
  const std::string& last = lines.back();
  EXPECT_EQ(last.rfind("vespera-render: wrote 101 frames in " + (tmp / "f") + " (", 0), 0u) << last;
  EXPECT_NE(last.find(" kB), " + (tmp / "s.png") + " ("), std::string::npos) << last;
  EXPECT_NE(last.find(" and " + (tmp / "t.jsonl") + " ("), std::string::npos) << last;
  EXPECT_NE(last.find(" s, "), std::string::npos) << last;
  EXPECT_NE(last.find("x real time"), std::string::npos) << last;
  EXPECT_EQ(test::render({"--quiet", "--stop-after", "story_one", "--trace", tmp / "t.jsonl"}).err, "") << "--quiet";
}

}  // namespace
}  // namespace vespera
