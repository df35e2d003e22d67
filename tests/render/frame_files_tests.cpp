// The frames folder: each file the screen of its moment, whatever the threads and however
// often a picture repeats; and never a write through a link planted in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "png_read.hpp"
#include "process.hpp"
#include "render/frame_files.hpp"
#include "render/output_file.hpp"
#include "scratch.hpp"
#include "screen/raster.hpp"

namespace vespera {
namespace {

using test::Scratch;

// The picture a screen shows, as 8-bit RGB rows, as a monitor would show it.
std::vector<std::uint8_t> picture_of(const ScreenState& s) {
  const bool graphics = s.mode == Mode::graphics;
  const int width = graphics ? screen_width : text_raster_width;
  const int height = graphics ? screen_height : text_raster_height;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width * height));
  if (graphics) {
    graphics_to_argb(s, argb.data(), width);
  } else {
    text_to_argb(s, argb.data(), width);
  }
  std::vector<std::uint8_t> rgb;
  rgb.reserve(argb.size() * 3);
  for (const std::uint32_t p : argb) {
    rgb.push_back(static_cast<std::uint8_t>(p >> 16));
    rgb.push_back(static_cast<std::uint8_t>(p >> 8));
    rgb.push_back(static_cast<std::uint8_t>(p));
  }
  return rgb;
}

// The picture a PNG of the renderer decodes to, the same way.
std::vector<std::uint8_t> picture_of(const test::PngImage& png) {
  if (png.color_type != PNG_COLOR_TYPE_PALETTE) return png.data;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(png.data.size() * 3);
  for (const std::uint8_t i : png.data) {
    rgb.push_back(png.palette.at(i).red);
    rgb.push_back(png.palette.at(i).green);
    rgb.push_back(png.palette.at(i).blue);
  }
  return rgb;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string frame_name(std::uint64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

// A picture shown again after another, one whose palette alone changed, a switch to text
// and back: each file is its own frame's picture, not the one before.
TEST(FrameFiles, EachFileIsItsFramesPictureWhateverRepeats) {
  Screen a = test::graphics_screen();
  a.state.pixel(10, 10) = 40;
  Screen a_new_palette = a;
  a_new_palette.state.palette[40] = {1, 2, 3};
  Screen b = a;
  b.state.pixel(11, 10) = 41;
  Screen text = a;
  text.set_text_mode(80, 25);
  text.state.cell(1, 1).character = 'A';
  const std::vector<const ScreenState*> frames = {&a.state, &a.state, &a_new_palette.state, &b.state, &text.state,
                                                  &a.state, &a.state, &text.state};
  for (const unsigned threads : {1u, 3u}) {
    Scratch tmp;
    {
      FrameFiles files(tmp.dir, frames_png_level, threads);
      for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_FALSE(files.add(i, *frames[i])) << i;
      ASSERT_FALSE(files.finish());
      EXPECT_EQ(files.encoded(), 6u) << "repeated frames are written from the bytes before";
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const test::PngImage png = test::read_png(tmp / frame_name(i));
      EXPECT_EQ(picture_of(png), picture_of(*frames[i])) << threads << " threads, frame " << i;
    }
    EXPECT_EQ(test::listing(tmp.dir).size(), frames.size()) << "no temporaries left";
  }
}

// A run that ends early (another output failed, a stop signal) leaves whole frames from
// the first without a gap and no temporaries, however many were still waiting for the
// threads.
TEST(FrameFiles, LeftUnfinishedWholeFilesAndNoTemporaries) {
  Scratch tmp;
  Screen a = test::graphics_screen();
  {
    FrameFiles files(tmp.dir, frames_png_level, 2);
    for (std::uint64_t i = 0; i < 400; ++i) {
      a.state.pixel(static_cast<int>(i % 320), 0) = static_cast<std::uint8_t>(i / 4);  // every fourth repeats
      ASSERT_FALSE(files.add(i, a.state));
    }
  }
  const std::vector<std::string> names = test::listing(tmp.dir);
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(names[i], frame_name(i)) << "no gap, whatever the threads had written beyond it";
    EXPECT_EQ(test::read_png(tmp / names[i]).width, 320) << names[i];
  }
}

// The whole show at 5 frames a second: every file decodes to the screen at its moment,
// and one thread or eight write the same bytes.
TEST(FrameFiles, TheWholeShowAsTheScreensAtTheirMomentsOnOneThreadOrEight) {
  Scratch one, eight;
  std::vector<std::size_t> pictures;  // a hash of each frame's picture
  for (const auto& [dir, threads] : {std::pair{&one, 1u}, std::pair{&eight, 8u}}) {
    test::VirtualMachine vm;
    FrameFiles files(dir->dir, frames_png_level, threads);
    vm.vh.set_frame_rate(5);
    const bool first = threads == 1;
    vm.watch.frame = [&](std::uint64_t index, ClockUnits) {
      ASSERT_FALSE(files.add(index, vm.screen()));
      if (first) {
        const std::vector<std::uint8_t> rgb = picture_of(vm.screen());
        pictures.push_back(
            std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size())));
      }
    };
    vm.run([](Machine& m) { run_intro(m); });
    ASSERT_FALSE(files.finish());
    EXPECT_LT(files.encoded(), pictures.size()) << "the show's pauses repeat frames";
  }
  ASSERT_GT(pictures.size(), 500u);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string name = frame_name(i);
    const std::string bytes = test::read_file(one / name);
    ASSERT_EQ(bytes, test::read_file(eight / name)) << name;
    const std::vector<std::uint8_t> rgb = picture_of(test::read_png(one / name));
    ASSERT_EQ(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size())),
              pictures[i])
        << name;
  }
}

// A link planted in the folder, before the run or after the look at the name: the victim
// keeps its bytes; the first is refused with the reason.
TEST(FrameFiles, NothingIsWrittenThroughALinkInTheFolder) {
  Scratch tmp;
  const std::string victim = tmp / "victim";
  write_file(victim, "precious");
  ASSERT_EQ(mkdir((tmp / "f").c_str(), 0777), 0);
  ASSERT_EQ(symlink(victim.c_str(), (tmp / "f/frame-000001.png").c_str()), 0);
  // Before the run, a frame's name is refused by the check as an earlier run's frame;
  // the writer refuses it on its own as well.
  const auto r = test::run_process({test::binary("vespera-render"), "--quiet", "--frames", tmp / "f"}, {}, 120);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("holds the frames of an earlier run"), std::string::npos) << r.err;
  EXPECT_EQ(find_output_in_folder(tmp / "f", "frame-000001.png").failure().why(),
            "is a symbolic link, and nothing is written through one here");
  EXPECT_EQ(test::read_file(victim), "precious");
  struct stat st {};
  ASSERT_EQ(lstat((tmp / "f/frame-000001.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";

  // Planted between the look and the write: the link is replaced, never followed.
  Checked<OutputTarget> target = find_output_in_folder(tmp / "f", "frame-500000.png");
  ASSERT_TRUE(target.ok()) << target.failure().why();
  ASSERT_EQ(symlink(victim.c_str(), (tmp / "f/frame-500000.png").c_str()), 0);
  OutputFile out(target.value());
  ASSERT_FALSE(out.open());
  ASSERT_FALSE(out.write("frame", 5));
  ASSERT_FALSE(out.finish());
  EXPECT_EQ(test::read_file(victim), "precious");
  EXPECT_EQ(test::read_file(tmp / "f/frame-500000.png"), "frame");
  ASSERT_EQ(lstat((tmp / "f/frame-500000.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  // A folder or a FIFO under a frame's name is refused as well.
  ASSERT_EQ(mkdir((tmp / "f/frame-500001.png").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo((tmp / "f/frame-500002.png").c_str(), 0666), 0);
  EXPECT_EQ(find_output_in_folder(tmp / "f", "frame-500001.png").failure().why(), "is a folder");
  EXPECT_EQ(find_output_in_folder(tmp / "f", "frame-500002.png").failure().why(), "is not a regular file");
}

}  // namespace
}  // namespace vespera
