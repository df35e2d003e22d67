// Video files and sized stills: the frame's size and look, the lossless master decoding
// to the screen, the GIF's delays and colours, the tags and timing of the lossy files.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "png_read.hpp"
#include "process.hpp"
#include "render/frame_picture.hpp"
#include "render/plan.hpp"
#include "render/video_encoding.hpp"
#include "scratch.hpp"
#include "screen/raster.hpp"

namespace vespera {
namespace {

using test::binary;
using test::Scratch;

test::ProcessResult render(std::vector<std::string> args, double timeout = 300) {
  args.insert(args.begin(), binary("vespera-render"));
  args.push_back("--quiet");
  return test::run_process(std::move(args), {}, timeout);
}

bool have_ffmpeg_tools() { return test::have_program("ffmpeg") && test::have_program("ffprobe"); }

// A graphics screen where every pixel differs from its neighbours: any blend or any
// block of the wrong size shows.
ScreenState checkered_screen() {
  ScreenState s{};
  s.mode = Mode::graphics;
  for (int i = 0; i < 256; ++i) {
    s.palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i * 7) % 64),
                    static_cast<std::uint8_t>((i * 13) % 64)};
  }
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) s.pixels[y * screen_width + x] = static_cast<std::uint8_t>(x * 3 + y * 5);
  }
  return s;
}

// A size is read as it is written: no blank or tab skipped, no number wrapped (2^32 +
// 1600 is no 1600).
TEST(FrameSize, NamesAndSizes) {
  const struct {
    const char* text;
    int width, height;  // 0: refused
  } cases[] = {
      {"1080p", 1440, 1080},
      {"1440p", 1920, 1440},
      {"2160p", 2880, 2160},
      {"1600x1200", 1600, 1200},
      {"1200p", 1600, 1200},
      {"2400p", 3200, 2400},
      {"1201p", 0, 0},
      {"17x16", 17, 16},
      {"15x100", 0, 0},
      {"1600x", 0, 0},
      {"x1200", 0, 0},
      {"-16x16", 0, 0},
      {"16x16x", 0, 0},
      {"720p", 0, 0},
      {"9000x100", 0, 0},
      {" 16x16", 0, 0},
      {"", 0, 0},
      {"1600x\t1200", 0, 0},
      {"\t1600x1200", 0, 0},
      {"1600x1200\n", 0, 0},
      {"4294968896x1200", 0, 0},
      {"1600x+1200", 0, 0},
      {"01600x01200", 1600, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const auto size = frame_size_of(c.text, why);
    if (c.width == 0) {
      EXPECT_FALSE(size);
      EXPECT_FALSE(why.empty());
    } else {
      ASSERT_TRUE(size) << why;
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
    }
  }
}

// 1600x1200 and 3200x2400 are 5x6 and 10x12 blocks per screen pixel: exact in the sharp
// look and nearest (smooth is bilinear all the way, as in the window, and blends them).
TEST(FramePicture, WholeMultiplesOfFiveBySixAreExactBlocks) {
  const ScreenState s = checkered_screen();
  for (const Scaling scaling : {Scaling::sharp, Scaling::nearest}) {
    for (const int k : {1, 2}) {
      SCOPED_TRACE(static_cast<int>(scaling) * 10 + k);
      FramePicture picture(FrameSize{1600 * k, 1200 * k, scaling});
      const Rect drawn = picture.draw(s);
      EXPECT_EQ(drawn, (Rect{0, 0, 1600 * k, 1200 * k}));
      int wrong = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
          const int sx = x / (5 * k), sy = y / (6 * k);
          const std::uint32_t want = to_argb(s.palette[s.pixels[sy * screen_width + sx]]);
          wrong += (picture.pixels()[static_cast<std::size_t>(y) * picture.width() + x] | 0xFF000000u) != want;
        }
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(picture.draw(s), Rect{}) << "an unchanged screen draws nothing";
    }
  }
}

// A frame that is not 4:3 keeps the picture 4:3, centred, the rest black; the sharp look
// is the window's: whole blocks inside, blends only at the block edges.
TEST(FramePicture, OtherShapesKeepTheFourByThreePictureCentred) {
  const ScreenState s = checkered_screen();
  FramePicture picture(FrameSize{1920, 1080, Scaling::sharp});
  picture.draw(s);
  const auto at = [&](int x, int y) { return picture.pixels()[static_cast<std::size_t>(y) * 1920 + x] & 0xFFFFFFu; };
  for (int y = 0; y < 1080; y += 7) {
    EXPECT_EQ(at(239, y), 0u);
    EXPECT_EQ(at(1680, y), 0u);
  }
  // 320 -> 1440 is 4 whole times, then 1280 -> 1440 linear: the first output column is
  // the first source column alone.
  EXPECT_EQ(at(240, 0) | 0xFF000000u, to_argb(s.palette[s.pixels[0]]));
}

TEST(VideoPlan, DefaultsAndRefusals) {
  Scratch tmp;
  const auto plan = [&](std::vector<std::string> args) { return read_command_line(args); };
  const Request mp4 = plan({"--video", tmp / "v.mp4"});
  ASSERT_EQ(mp4.kind, Request::Kind::render) << mp4.text;
  EXPECT_EQ(mp4.plan.video_fps, 60);
  EXPECT_EQ(mp4.plan.video_size, (FrameSize{1440, 1080, Scaling::sharp}));
  EXPECT_FALSE(mp4.plan.still_size) << "stills stay the exact screen";

  const Request both =
      plan({"--video", tmp / "v.webm", "--frames", tmp / "f", "--size", "2160p", "--scaling", "smooth"});
  ASSERT_EQ(both.kind, Request::Kind::render) << both.text;
  EXPECT_EQ(both.plan.fps, 70) << "--frames keeps the native rate";
  EXPECT_EQ(both.plan.video_size, (FrameSize{2880, 2160, Scaling::smooth}));
  EXPECT_EQ(both.plan.still_size, both.plan.video_size);

  EXPECT_EQ(mp4.plan.video_quality, VideoQuality::upload);
  const struct {
    const char* word;
    VideoQuality quality;
  } qualities[] = {{"web", VideoQuality::web}, {"upload", VideoQuality::upload}, {"lossless", VideoQuality::lossless}};
  for (const auto& q : qualities) {
    for (const char* file : {"v.mp4", "v.webm"}) {
      const Request r = plan({"--video", tmp / file, "--quality", q.word});
      ASSERT_EQ(r.kind, Request::Kind::render) << r.text;
      EXPECT_EQ(r.plan.video_quality, q.quality) << q.word;
    }
  }

  const Request native = plan({"--video", tmp / "v.mp4", "--fps", "70"});
  EXPECT_EQ(native.plan.video_fps, 70);
  const Request gif = plan({"--video", tmp / "v.gif", "--size", "800x700"});
  ASSERT_EQ(gif.kind, Request::Kind::render) << gif.text;
  EXPECT_EQ(gif.plan.video_size, (FrameSize{800, 600, Scaling::nearest})) << "a GIF is the 4:3 picture alone";
  EXPECT_EQ(plan({"--video", tmp / "v.gif"}).plan.video_size, (FrameSize{640, 480, Scaling::nearest}));
  EXPECT_EQ(plan({"--video", tmp / "v.mkv"}).plan.video_size, (FrameSize{640, 400, Scaling::nearest}));

  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"--video", tmp / "v.gif", "--scaling", "sharp"}, "nearest only"},
      {{"--video", tmp / "v.mkv", "--size", "1080p"}, "640x400"},
      {{"--video", tmp / "v.mp4", "--size", "1001x750"}, "even"},
      {{"--video", tmp / "v.mp4", "--size", "big"},
       "--size: wants 1080p, 1200p, 1440p, 2160p, 2400p or WxH such as 1920x1080, not 'big'"},
      {{"--shot", "end=" + (tmp / "e.png"), "--scaling", "blurry"}, "--scaling"},
      {{"--video", tmp / "v.mp4", "--quality", "best"}, "--quality: wants web, upload or lossless, not 'best'"},
      {{"--video", tmp / "v.mkv", "--quality", "web"},
       "--quality has no effect in this run: it sets the encoding of a .mp4 or .webm --video"},
      {{"--video", tmp / "v.gif", "--quality", "lossless"}, "--quality has no effect"},
      {{"--frames", tmp / "f", "--quality", "upload"}, "--quality has no effect"},
      // Beyond the highest level of the codec: a frame too large, or too many a second.
      {{"--video", tmp / "v.mp4", "--size", "8192x8192"},
       "--size 8192x8192 is more than a .mp4 holds: H.264's highest level (6.2) takes at most 139264 macroblocks of "
       "16x16 pixels a frame, and 8192x8192 is 262144 (6400x4800 is the largest exact size that fits)"},
      {{"--video", tmp / "v.mp4", "--size", "8192x4368"}, "8192x4368 is 139776"},
      {{"--video", tmp / "v.webm", "--size", "8192x4354"},
       "--size 8192x4354 is more than a .webm holds: VP9's highest level (6.2) takes at most 35651584 pixels a "
       "frame, and 8192x4354 is 35667968"},
      {{"--video", tmp / "v.mp4", "--size", "2160p", "--fps", "1000"},
       "--fps 1000 at 2880x2160 is more than a .mp4 holds: H.264's highest level (6.2) takes at most 16711680 "
       "macroblocks of 16x16 pixels a second, and this is 24300000 (at most 687 frames a second at this size)"},
      {{"--video", tmp / "v.webm", "--size", "2160p", "--fps", "757"}, "(at most 756 frames a second"},
      {{"--video", tmp / "v.mp4", "--size", "6400x4800", "--fps", "140"}, "at most 139 frames a second"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.says);
    const Request q = plan(r.args);
    EXPECT_EQ(q.kind, Request::Kind::refuse);
    EXPECT_NE(q.text.find(r.says), std::string::npos) << q.text;
  }
  // At the limits themselves.
  const std::vector<std::string> at_limits[] = {
      {"--video", tmp / "v.mp4", "--size", "8192x4352"},  // 512 x 272 macroblocks: 139264
      {"--video", tmp / "v.mp4", "--size", "8190x4350"},  // counted in whole macroblocks: 512 x 272
      {"--video", tmp / "v.webm", "--size", "8192x4352"},
      {"--video", tmp / "v.webm", "--size", "2160p", "--fps", "756"},
      {"--video", tmp / "v.mp4", "--size", "6400x4800", "--fps", "139"},
      {"--video", tmp / "v.gif", "--size", "8192x8192"},  // no codec level: a GIF is as large as asked
  };
  for (const auto& args : at_limits) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Request q = plan(args);
    EXPECT_EQ(q.kind, Request::Kind::render) << q.text;
  }
}

// The show's length by its trace: the time of its last event.
double show_seconds(const std::string& trace) {
  const auto at = trace.rfind("{\"t\":");
  return at == std::string::npos ? -1 : std::atof(trace.c_str() + at + 5);
}

// The frames a renderer's --frames folder holds, as 8-bit RGB of the size they were drawn.
std::vector<std::uint8_t> frame_rgb(const std::string& path, int& width, int& height) {
  const test::PngImage png = test::read_png(path);
  width = png.width;
  height = png.height;
  if (png.color_type != PNG_COLOR_TYPE_PALETTE) return png.data;
  std::vector<std::uint8_t> rgb;
  for (const std::uint8_t i : png.data)
    rgb.insert(rgb.end(), {png.palette[i].red, png.palette[i].green, png.palette[i].blue});
  return rgb;
}

std::string frame_name(const std::string& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06d.png", index);
  return dir + name;
}

// ffmpeg's decoding of a video as RGB frames, every `step`-th, into a file read a frame at
// a time (a show's frames at 1080p are gigabytes).
class Decoded {
 public:
  Decoded(const std::string& video, const std::string& raw, std::size_t frame_bytes, int step = 1)
      : frame_bytes_(frame_bytes) {
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", video, "-map", "0:v"};
    if (step > 1) argv.insert(argv.end(), {"-vf", "select=not(mod(n\\," + std::to_string(step) + "))"});
    argv.insert(argv.end(), {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    const auto r = test::run_process(argv, {}, 300);
    EXPECT_EQ(r.status, 0) << r.err;
    in_.open(raw, std::ios::binary);
    in_.seekg(0, std::ios::end);
    frames_ = static_cast<std::size_t>(in_.tellg()) / frame_bytes;
    in_.seekg(0);
  }
  std::size_t frames() const { return frames_; }
  // The next frame.
  const std::vector<std::uint8_t>& next() {
    frame_.resize(frame_bytes_);
    in_.read(reinterpret_cast<char*>(frame_.data()), static_cast<std::streamsize>(frame_bytes_));
    return frame_;
  }

 private:
  std::size_t frame_bytes_, frames_ = 0;
  std::ifstream in_;
  std::vector<std::uint8_t> frame_;
};

std::string probe(const std::string& file, const std::string& entries) {
  const auto r = test::run_process(
      {"/usr/bin/ffprobe", "-v", "error", "-show_entries", entries, "-of", "compact=p=0:nk=0", file}, {}, 60);
  return r.out;
}

TEST(VideoMaster, EveryFrameDecodesToTheScreenThroughItsPalette) {
  if (!have_ffmpeg_tools()) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  Scratch tmp;
  // Up to the first text screen and past it: both kinds of screen, and palette changes.
  const auto r = render({"--stop-after", "story_one", "--fps", "60", "--video", tmp / "m.mkv", "--frames", tmp / "f",
                         "--trace", tmp / "t.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err << " signal " << r.signal << " timed out " << r.timed_out;
  const std::string streams = probe(tmp / "m.mkv", "stream=codec_name,width,height,sample_aspect_ratio");
  EXPECT_NE(streams.find("codec_name=ffv1|width=640|height=400|sample_aspect_ratio=5:6"), std::string::npos) << streams;
  EXPECT_NE(streams.find("codec_name=flac"), std::string::npos) << streams;
  constexpr std::size_t frame_bytes = 640 * 400 * 3;
  Decoded video(tmp / "m.mkv", tmp / "m.rgb", frame_bytes);
  const int frames = static_cast<int>(test::listing(tmp / "f").size());
  ASSERT_EQ(video.frames(), static_cast<std::size_t>(frames));
  EXPECT_EQ(frames, static_cast<int>(std::floor(show_seconds(test::read_file(tmp / "t.jsonl")) * 60)) + 1);
  int wrong = 0;
  for (int i = 0; i < frames; ++i) {
    int w = 0, h = 0;
    const std::vector<std::uint8_t> screen = frame_rgb(frame_name(tmp / "f", i), w, h);
    const int k = 640 / w;  // graphics pixels are 2x2
    const std::vector<std::uint8_t>& frame = video.next();
    for (int y = 0; y < 400 && wrong < 5; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::uint8_t* want = &screen[(static_cast<std::size_t>(y / k) * w + x / k) * 3];
        const std::uint8_t* got = &frame[(static_cast<std::size_t>(y) * 640 + x) * 3];
        if (want[0] != got[0] || want[1] != got[1] || want[2] != got[2]) {
          ADD_FAILURE() << "frame " << i << " differs at " << x << "," << y;
          ++wrong;
          break;
        }
      }
    }
  }
}

// A GIF read back by giflib: the frames as they show (each drawn over the one before)
// and their delays.
struct GifShow {
  int width = 0, height = 0;
  std::vector<int> delays;
  std::vector<std::vector<std::uint8_t>> frames;  // RGB
  int local_maps = 0;
};

GifShow read_gif(const std::string& path) {
  GifShow show;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot read " << path;
    return show;
  }
  show.width = gif->SWidth;
  show.height = gif->SHeight;
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(show.width) * show.height * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    show.delays.push_back(control.DelayTime);
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    show.local_maps += image.ImageDesc.ColorMap != nullptr;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
        std::uint8_t* at = &canvas[(static_cast<std::size_t>(d.Top + y) * show.width + d.Left + x) * 3];
        at[0] = c.Red;
        at[1] = c.Green;
        at[2] = c.Blue;
      }
    }
    show.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return show;
}

// At every rate the delays are whole 1/100 s of at least 2, summing to the show's length;
// each frame is exactly the renderer's own frame of that moment at that size (nearest
// scaling: no colour the screen had not).
TEST(VideoGif, DelaysSumToTheShowAndColoursAreExact) {
  Scratch tmp;
  for (const int fps : {30, 60, 70, 1000}) {
    SCOPED_TRACE(fps);
    const int rate = std::min(fps, 50);
    const std::string frames = tmp / ("f" + std::to_string(fps));
    const std::string gif = tmp / ("g" + std::to_string(fps) + ".gif");
    const auto r =
        render({"--stop-after", "story_one", "--fps", std::to_string(fps), "--video", gif, "--trace", tmp / "t.jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double seconds = show_seconds(test::read_file(tmp / "t.jsonl"));
    const GifShow show = read_gif(gif);
    ASSERT_EQ(show.width, 640);
    ASSERT_EQ(show.height, 480);
    int sum = 0;
    for (const int d : show.delays) {
      EXPECT_GE(d, 2);
      sum += d;
    }
    EXPECT_NEAR(sum, seconds * 100, 2);
    for (std::size_t i = 1; i < show.frames.size(); ++i) EXPECT_NE(show.frames[i], show.frames[i - 1]) << i;
    if (test::have_program("ffprobe")) {
      const std::string length = probe(gif, "format=duration");
      EXPECT_NEAR(std::atof(length.c_str() + length.find('=') + 1), seconds, 0.02) << length;
    }
    if (fps != 30 && fps != 70) continue;
    // The renderer's frames at the GIF's own rate and size, against the GIF at each moment.
    const auto f = render({"--stop-after", "story_one", "--fps", std::to_string(rate), "--frames", frames, "--size",
                           "640x480", "--scaling", "nearest"});
    ASSERT_EQ(f.status, 0) << f.err;
    int start = 0;  // in 1/100 s
    for (std::size_t i = 0; i < show.frames.size(); ++i) {
      // The first sample at or after the frame's start, which the delays were rounded from.
      const int index = static_cast<int>(std::ceil((start - 0.5) * rate / 100.0));
      int w = 0, h = 0;
      EXPECT_EQ(frame_rgb(frame_name(frames, index), w, h), show.frames[i]) << "GIF frame " << i;
      start += show.delays[i];
    }
  }
}

// Each file says what its picture is (as converted: the matrix, range, curve and primaries,
// where its chroma sits), whose show it is and which renderer made it, and has a chapter
// for each scene at the moment the trace has it start (within a frame).
TEST(VideoTags, EachFileTellsItsPictureItsShowAndItsScenes) {
  if (!have_ffmpeg_tools()) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  Scratch tmp;
  const std::vector<std::string> clip = {"--stop-after", "story_one", "--fps", "30"};
  ASSERT_EQ(render({"--stop-after", "story_one", "--trace", tmp / "t.jsonl"}).status, 0);
  std::vector<std::pair<std::string, double>> scenes;  // as the trace has them start
  std::stringstream trace(test::read_file(tmp / "t.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    const auto name = line.find("\"name\":\"");
    if (line.find("\"event\":\"scene\"") == std::string::npos || line.find("\"start\"}") == std::string::npos) continue;
    scenes.emplace_back(line.substr(name + 8, line.find('"', name + 8) - name - 8), std::atof(line.c_str() + 5));
  }
  ASSERT_EQ(scenes.size(), 4u);
  const std::string colours_709 = "|color_range=tv|color_space=bt709|color_transfer=bt709|color_primaries=bt709|";
  const std::string colours_rgb = "|color_range=pc|color_space=gbr|color_transfer=iec61966-2-1|color_primaries=bt709|";
  const std::vector<std::string> small = {"--size", "320x240"};
  const struct {
    std::string file;
    std::vector<std::string> quality;
    std::string stream;
  } cases[] = {
      {"web.mp4", {"--quality", "web"}, "h264|profile=High|pix_fmt=yuv420p" + colours_709 + "chroma_location=center"},
      {"upload.mp4", {}, "h264|profile=High 4:4:4 Predictive|pix_fmt=yuv444p" + colours_709},
      {"lossless.mp4", {"--quality", "lossless"}, "h264|profile=High 4:4:4 Predictive|pix_fmt=gbrp" + colours_rgb},
      {"web.webm",
       {"--quality", "web"},
       "vp9|profile=Profile 0|pix_fmt=yuv420p" + colours_709 + "chroma_location=center"},
      {"upload.webm", {}, "vp9|profile=Profile 1|pix_fmt=yuv444p" + colours_709},
      {"lossless.webm", {"--quality", "lossless"}, "vp9|profile=Profile 1|pix_fmt=gbrp" + colours_rgb},
      {"master.mkv", {}, "ffv1|profile=unknown|pix_fmt=bgr0" + colours_rgb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = clip;
    args.insert(args.end(), c.quality.begin(), c.quality.end());
    if (c.file != "master.mkv") args.insert(args.end(), small.begin(), small.end());
    args.insert(args.end(), {"--video", tmp / c.file});
    const auto r = render(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string stream = probe(tmp / c.file,
                                     "stream=codec_name,profile,pix_fmt,color_range,color_space,color_transfer,"
                                     "color_primaries,chroma_location");
    EXPECT_NE(stream.find("codec_name=" + c.stream), std::string::npos) << stream;
    std::string tags = probe(tmp / c.file, "format_tags");
    for (char& ch : tags) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));  // mkv's are upper case
    for (const char* tag : {"tag:title=1st vespera", "tag:artist=moravelune", "tag:date=1995",
                            "tag:comment=rendered by vespera-render "}) {
      EXPECT_NE(tags.find(tag), std::string::npos) << tag << " in " << tags;
    }
    std::stringstream chapters(
        test::run_process({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "chapter=start_time:chapter_tags=title",
                           "-of", "csv=p=0", tmp / c.file},
                          {}, 60)
            .out);
    std::size_t n = 0;
    for (std::string line; std::getline(chapters, line); ++n) {
      ASSERT_LT(n, scenes.size()) << line;
      const std::size_t comma = line.find(',');
      EXPECT_NEAR(std::atof(line.c_str()), scenes[n].second, 1.0 / 30) << line;
      EXPECT_EQ(line.substr(comma + 1), scenes[n].first);
    }
    EXPECT_EQ(n, scenes.size()) << "a chapter for each scene";
  }
  // A GIF has no tags or chapters: its comment tells the same.
  std::vector<std::string> gif = clip;
  gif.insert(gif.end(), {"--video", tmp / "g.gif"});
  ASSERT_EQ(render(gif).status, 0);
  const std::string comment = probe(tmp / "g.gif", "format_tags");
  EXPECT_NE(comment.find("tag:comment=1ST VeSPeRa by MoRaVeLuNe, 1995; rendered by vespera-render "), std::string::npos)
      << comment;
}

TEST(VideoForSites, TaggedTimedAndAtTheSoundsLevel) {
  if (!have_ffmpeg_tools()) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  Scratch tmp;
  for (const std::string kind : {"mp4", "webm"}) {
    SCOPED_TRACE(kind);
    const std::string video = tmp / ("v." + kind), dir = tmp / ("f-" + kind);
    const auto r = render({"--stop-after", "presenter_and_title", "--video", video, "--audio", tmp / "a.wav", "--trace",
                           tmp / "t.jsonl", "--frames", dir, "--fps", "60", "--size", "1080p"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double seconds = show_seconds(test::read_file(tmp / "t.jsonl"));
    const std::string streams =
        probe(video,
              "stream=codec_name,width,height,pix_fmt,color_range,color_space,color_transfer,color_primaries,"
              "r_frame_rate");
    const std::string codec = kind == "mp4" ? "h264" : "vp9";
    EXPECT_NE(streams.find("codec_name=" + codec +
                           "|width=1440|height=1080|pix_fmt=yuv444p|color_range=tv|"
                           "color_space=bt709|color_transfer=bt709|color_primaries=bt709|r_frame_rate=60/1"),
              std::string::npos)
        << streams;
    EXPECT_NE(streams.find(kind == "mp4" ? "codec_name=aac" : "codec_name=opus"), std::string::npos) << streams;
    // Picture and sound start together: at 0 in an mp4 (AAC's lead-in cut by an edit
    // list); a webm times Opus's first packet 7 ms early, its 6.5 ms lead-in, which every
    // decoder drops, so that its first sample sounds at 0 with the first frame.
    const std::string starts = probe(video, "stream=codec_type,start_time");
    EXPECT_NE(starts.find("codec_type=video|start_time=0.000000"), std::string::npos) << starts;
    EXPECT_NE(
        starts.find(kind == "mp4" ? "codec_type=audio|start_time=0.000000" : "codec_type=audio|start_time=-0.007000"),
        std::string::npos)
        << starts;
    // As decoded, both begin at 0: the first sound with the first picture.
    for (const char* stream : {"a", "v"}) {
      const auto first =
          test::run_process({"/usr/bin/ffprobe", "-v", "error", "-select_streams", stream, "-show_frames",
                             "-read_intervals", "%+#4", "-show_entries", "frame=pts_time", "-of", "csv=p=0", video},
                            {}, 60);
      EXPECT_EQ(first.out.substr(0, 8), "0.000000") << stream << ": " << first.out;
    }
    // Within a frame; a webm's muxer moves both tracks 7 ms later for Opus's lead-in.
    const std::string length = probe(video, "format=duration");
    EXPECT_NEAR(std::atof(length.c_str() + length.find('=') + 1), seconds, 1.0 / 60 + (kind == "webm" ? 0.007 : 0))
        << length;

    // The picture: the renderer's own 1080p frames through BT.709, within the loss of
    // 4:2:0 and the codec. Flat areas come back to a level or two; edges of colour lose
    // their chroma's resolution.
    constexpr std::size_t frame_bytes = 1440 * 1080 * 3;
    constexpr int step = 37;
    Decoded pictures(video, tmp / "v.rgb", frame_bytes, step);
    const int frames = static_cast<int>(test::listing(dir).size());
    ASSERT_EQ(pictures.frames(), static_cast<std::size_t>((frames + step - 1) / step));
    double worst = 0;
    for (int i = 0; i < frames; i += step) {
      int w = 0, h = 0;
      const std::vector<std::uint8_t> want = frame_rgb(frame_name(dir, i), w, h);
      const std::vector<std::uint8_t>& got = pictures.next();
      double error = 0;
      for (std::size_t b = 0; b < frame_bytes; ++b) error += std::abs(int(want[b]) - int(got[b]));
      worst = std::max(worst, error / frame_bytes);
    }
    EXPECT_LT(worst, 2.5) << "mean difference per channel, the worst frame";

    // The sound at the WAV's level: the same loudness, and peaks within 1 dB of the WAV's
    // (the lossy tracks once peaked 6 dB above, their noise riding the square waves' tops);
    // the lossy sound at least 30 dB above its own noise, sample against sample.
    const auto level = [&](const std::string& file) {
      const auto v = test::run_process({"/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-i", file, "-map", "0:a", "-af",
                                        "volumedetect", "-f", "null", "-"},
                                       {}, 120);
      const auto number = [&](const char* key) {
        const auto at = v.err.find(key);
        return at == std::string::npos ? 1e9 : std::atof(v.err.c_str() + at + std::strlen(key));
      };
      return std::pair<double, double>(number("mean_volume: "), number("max_volume: "));
    };
    const auto [wav_mean, wav_peak] = level(tmp / "a.wav");
    const auto [mean, peak] = level(video);
    EXPECT_NEAR(mean, wav_mean, 0.5);
    EXPECT_LT(peak, wav_peak + 1.0);
    const auto samples = [&](const std::string& file) {
      const std::string raw = file + ".s16";
      const auto r = test::run_process({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", file, "-map", "0:a", "-ar",
                                        "48000", "-ac", "1", "-f", "s16le", raw},
                                       {}, 120);
      EXPECT_EQ(r.status, 0) << r.err;
      const std::string bytes = test::read_file(raw);
      std::vector<std::int16_t> out(bytes.size() / 2);
      std::memcpy(out.data(), bytes.data(), out.size() * 2);
      return out;
    };
    // Of a tune: the first, on its own, at a small size (the picture is not in question).
    const std::string tune = tmp / ("tune." + kind);
    const auto t = render({"--start", "first_tune", "--stop-after", "first_tune", "--size", "320x240", "--video", tune,
                           "--audio", tmp / "tune.wav"});
    ASSERT_EQ(t.status, 0) << t.err;
    const std::vector<std::int16_t> wav = samples(tmp / "tune.wav"), lossy = samples(tune);
    ASSERT_GE(lossy.size(), wav.size()) << "the sound whole";
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < wav.size(); ++i) {
      signal += double(wav[i]) * wav[i];
      noise += (double(wav[i]) - lossy[i]) * (double(wav[i]) - lossy[i]);
    }
    const double snr = 10 * std::log10(signal / noise);
    EXPECT_GT(snr, 30) << "dB";
    RecordProperty(kind + "_sound_snr_db", std::to_string(snr));
  }
}

// ffmpeg's decoding of a video as RGB frames, read from its output as it decodes: every
// frame of a clip at 1080p, without gigabytes on disk.
class DecodedStream {
 public:
  DecodedStream(const std::string& video, std::size_t frame_bytes) : frame_(frame_bytes) {
    // The scratch folder's names need no quoting beyond this.
    const std::string command = "/usr/bin/ffmpeg -v error -nostdin -i '" + video +
                                "' -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
    pipe_ = popen(command.c_str(), "r");
  }
  ~DecodedStream() { close(); }
  DecodedStream(const DecodedStream&) = delete;
  DecodedStream& operator=(const DecodedStream&) = delete;
  // The next frame, or nullptr after the last.
  const std::vector<std::uint8_t>* next() {
    if (pipe_ == nullptr || std::fread(frame_.data(), 1, frame_.size(), pipe_) != frame_.size()) return nullptr;
    return &frame_;
  }
  // ffmpeg's exit status.
  int close() {
    if (pipe_ == nullptr) return status_;
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  std::FILE* pipe_ = nullptr;
  std::vector<std::uint8_t> frame_;
  int status_ = -1;
};

// Each channel's difference between the frames wanted and those decoded: of each pixel,
// and of each 2x2 block's mean, the area 4:2:0 gives one colour difference. Plain pointers
// and integers: the sanitizers' build runs this unoptimized on every pixel compared.
struct ChannelErrors {
  double sum[3] = {0, 0, 0};
  int max[3] = {0, 0, 0};
  double block_max[3] = {0, 0, 0};
  double values = 0;  // per channel
  void add(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got, int width) {
    const std::uint8_t* w = want.data();
    const std::uint8_t* g = got.data();
    const std::size_t size = want.size();
    long long sums[3] = {0, 0, 0};
    for (std::size_t b = 0; b < size; b += 3) {
      for (int c = 0; c < 3; ++c) {
        const int d = int(w[b + c]) - int(g[b + c]);
        const int e = d < 0 ? -d : d;
        sums[c] += e;
        if (e > max[c]) max[c] = e;
      }
    }
    values += static_cast<double>(size / 3);
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    const std::size_t rows = size / row;
    int largest[3] = {0, 0, 0};  // of a block's four differences summed
    for (std::size_t y = 0; y + 1 < rows; y += 2) {
      for (std::size_t x = 0; x + 1 < static_cast<std::size_t>(width); x += 2) {
        const std::size_t top = y * row + x * 3, bottom = top + row;
        for (int c = 0; c < 3; ++c) {
          const int d = int(w[top + c]) + int(w[top + 3 + c]) + int(w[bottom + c]) + int(w[bottom + 3 + c]) -
                        int(g[top + c]) - int(g[top + 3 + c]) - int(g[bottom + c]) - int(g[bottom + 3 + c]);
          const int e = d < 0 ? -d : d;
          if (e > largest[c]) largest[c] = e;
        }
      }
    }
    for (int c = 0; c < 3; ++c) {
      sum[c] += static_cast<double>(sums[c]);
      block_max[c] = std::max(block_max[c], largest[c] / 4.0);
    }
  }
  void add(const ChannelErrors& other) {
    for (int c = 0; c < 3; ++c) {
      sum[c] += other.sum[c];
      max[c] = std::max(max[c], other.max[c]);
      block_max[c] = std::max(block_max[c], other.block_max[c]);
    }
    values += other.values;
  }
  double mean(int c) const { return values > 0 ? sum[c] / values : 0; }
};

// From --start on, each format as ffmpeg decodes it, frame by frame, against the
// renderer's own frames of the same moments, drawn by --frames at the same size, look and
// rate: the master exact through its blocks and palette, the GIF exact at the moment each
// frame starts, the site files within the loss of 4:2:0 and their codec; and the GIF as
// long as the clip at every rate.
TEST(VideoFromAStart, EachFormatDecodesToTheRenderersOwnFrames) {
  if (!have_ffmpeg_tools()) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  Scratch tmp;
  // A story screen, then the party screen: graphics with text drawn on it, then a picture.
  const std::vector<std::string> clip = {"--start", "story_one", "--stop-after", "party_screen"};
  const auto rendered = [&](std::vector<std::string> more) {
    std::vector<std::string> args = clip;
    args.insert(args.end(), more.begin(), more.end());
    const auto r = render(args);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(more) << r.err;
  };
  rendered({"--trace", tmp / "t.jsonl"});
  const std::string trace = test::read_file(tmp / "t.jsonl");
  const double clip_seconds = show_seconds(trace) - std::atof(trace.c_str() + trace.find("{\"t\":") + 5);
  const int frames = static_cast<int>(std::floor(clip_seconds * 30)) + 1;

  // Measured on every frame of this clip at 1080p, per channel R G B: the mean difference
  // mp4 1.63 0.68 1.84, webm 1.86 0.81 2.11; the largest of a 2x2 block's mean mp4 52 30
  // 59, webm 89 31 123 (on every fifth frame: the same means, webm's largest 89 28 90). A
  // single pixel is off by up to 236 (mp4) and 241 (webm): at sharp colour edges, where
  // 4:2:0 alone, without any codec, is off by as much (213 in a frame of this clip), so
  // the bound is on the blocks, whose mean colour 4:2:0 keeps.
  // --quality lossless: the picture exact, in RGB.
  const std::vector<std::string> lossless = {"--quality", "lossless"};
  const struct {
    std::string name, format;
    std::vector<std::string> size;     // for --frames as for --video
    std::vector<std::string> quality;  // for --video
    double mean;                       // per channel, at most; 0: exact
    double block_max;
    int every;  // frame compared: of the 1080p files every fifth, which still shows one late
  } cases[] = {
      {"mkv", "mkv", {}, {}, 0, 0, 1},
      {"gif", "gif", {"--size", "640x480", "--scaling", "nearest"}, {}, 0, 0, 1},
      {"mp4", "mp4", {"--size", "1080p", "--scaling", "sharp"}, {}, 3, 96, 5},
      {"webm", "webm", {"--size", "1080p", "--scaling", "sharp"}, {}, 3, 160, 5},
      {"mp4-lossless", "mp4", {"--size", "1080p", "--scaling", "sharp"}, lossless, 0, 0, 5},
      {"webm-lossless", "webm", {"--size", "1080p", "--scaling", "sharp"}, lossless, 0, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string video = tmp / (c.name + "." + c.format);
    std::vector<std::string> args = c.size;
    args.insert(args.end(), c.quality.begin(), c.quality.end());
    args.insert(args.end(), {"--fps", "30", "--video", video});
    rendered(args);
    if (c.quality == lossless) {
      // RGB as it is: the frame's own colours, no conversion for a player to guess at.
      const std::string streams = probe(video, "stream=pix_fmt,color_range,color_space,color_transfer,color_primaries");
      EXPECT_NE(streams.find("pix_fmt=gbrp|color_range=pc|color_space=gbr|color_transfer=iec61966-2-1|"
                             "color_primaries=bt709"),
                std::string::npos)
          << streams;
    }
    // The renderer's own frames at each size, drawn once.
    std::string dir = tmp / "f";
    for (const std::string& a : c.size) dir += "-" + a;
    if (test::listing(dir).empty()) {
      args = c.size;
      args.insert(args.end(), {"--fps", "30", "--frames", dir});
      rendered(args);
    }
    ASSERT_EQ(static_cast<int>(test::listing(dir).size()), frames);
    int w = 0, h = 0;
    frame_rgb(frame_name(dir, 0), w, h);
    // The master is 640x400 whatever the screen: graphics pixels as 2x2 blocks.
    const int width = c.format == "mkv" ? 640 : w, height = c.format == "mkv" ? 400 : h;
    DecodedStream decoded(video, static_cast<std::size_t>(width) * height * 3);
    // Which of the renderer's frames each decoded one is: the same, but for a GIF, the
    // first sample at or after the frame's start, which its delays were rounded from.
    std::vector<int> index;
    if (c.format == "gif") {
      std::stringstream starts(test::run_process({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v",
                                                  "-show_entries", "packet=pts", "-of", "csv=p=0", video},
                                                 {}, 60)
                                   .out);
      for (int pts = 0; starts >> pts;) index.push_back(static_cast<int>(std::ceil((pts - 0.5) * 30 / 100.0)));
    } else {
      for (int i = 0; i < frames; ++i) index.push_back(i);
    }
    ChannelErrors errors;
    std::size_t count = 0;
    for (const std::vector<std::uint8_t>* got; (got = decoded.next()) != nullptr; ++count) {
      if (count >= index.size()) break;
      if (count % c.every != 0) continue;
      if (index[count] >= frames) {
        ADD_FAILURE() << "frame " << count << " starts after the clip's last sample";
        break;
      }
      std::vector<std::uint8_t> want = frame_rgb(frame_name(dir, index[count]), w, h);
      if (w != width) {
        const int k = width / w;
        std::vector<std::uint8_t> blocks(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            std::memcpy(&blocks[(static_cast<std::size_t>(y) * width + x) * 3],
                        &want[(static_cast<std::size_t>(y / k) * w + x / k) * 3], 3);
          }
        }
        want.swap(blocks);
      }
      ChannelErrors frame;
      frame.add(want, *got, width);
      if (c.mean == 0 && frame.max[0] + frame.max[1] + frame.max[2] != 0) {
        ADD_FAILURE() << "frame " << count << " (the renderer's " << index[count] << ") differs";
      }
      errors.add(frame);
    }
    EXPECT_EQ(decoded.close(), 0);
    EXPECT_EQ(count, index.size()) << "every frame decoded";
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_LE(errors.mean(ch), c.mean) << "channel " << ch;
      EXPECT_LE(errors.block_max[ch], c.block_max) << "channel " << ch;
      RecordProperty(c.name + "_mean_" + "RGB"[ch], std::to_string(errors.mean(ch)));
      RecordProperty(c.name + "_max_" + "RGB"[ch], errors.max[ch]);
      RecordProperty(c.name + "_block_max_" + "RGB"[ch], std::to_string(errors.block_max[ch]));
    }
  }

  // The GIF's length, by ffprobe, is the clip's at every rate: its delays are timed from
  // the start, not from the show's beginning.
  for (const int fps : {30, 60, 70, 1000}) {
    SCOPED_TRACE(fps);
    const std::string gif = tmp / ("g" + std::to_string(fps) + ".gif");
    rendered({"--fps", std::to_string(fps), "--video", gif});
    const std::string length = probe(gif, "format=duration");
    EXPECT_NEAR(std::atof(length.c_str() + length.find('=') + 1), clip_seconds, 0.02) << length;
  }
}

// The end of every format: the screen the exit left (the farewell, or the quit text),
// exactly as --shot end has it, held --hold seconds (5 by default) with the sound silent;
// the master and the GIF exact, the site files within their codec's loss. --hold 0 ends
// at the exit, where the farewell's last line is not yet in any frame.
TEST(VideoEnding, EveryFormatEndsOnTheWholeFinalScreenHeld) {
  if (!have_ffmpeg_tools()) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  Scratch tmp;
  const std::vector<std::string> farewell = {"--start", "greetings_and_farewell"};
  const std::vector<std::string> quit = {"--start", "story_two", "--key", "20=esc"};
  const std::vector<std::string> small = {"--size", "800x600"};
  const struct {
    std::string format;
    std::vector<std::string> args;
    int hold;     // seconds; -1: the default
    double mean;  // per channel, at most, in each held frame; 0: exact
  } cases[] = {
      {"mkv", farewell, -1, 0}, {"gif", farewell, -1, 0}, {"mp4", farewell, -1, 1.5}, {"webm", farewell, -1, 1.5},
      {"mkv", quit, -1, 0},     {"mp4", quit, 2, 1.5},    {"mkv", farewell, 0, 0},    {"gif", quit, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = std::to_string(n++) + "." + c.format;
    SCOPED_TRACE(name);
    const int hold = c.hold < 0 ? 5 : c.hold;
    std::vector<std::string> args = c.args;
    const std::vector<std::string>& size = c.format == "mp4" || c.format == "webm" ? small : std::vector<std::string>{};
    args.insert(args.end(), size.begin(), size.end());
    if (c.format == "gif") args.insert(args.end(), {"--size", "640x480", "--scaling", "nearest"});
    if (c.hold >= 0) args.insert(args.end(), {"--hold", std::to_string(c.hold)});
    args.insert(args.end(), {"--fps", "30", "--video", tmp / name, "--shot", "end=" + (tmp / "end.png"), "--audio",
                             tmp / "a.wav", "--trace", tmp / "t.jsonl"});
    const auto r = render(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string trace = test::read_file(tmp / "t.jsonl");
    const double clip = show_seconds(trace) - std::atof(trace.c_str() + trace.find("{\"t\":") + 5);
    const std::string length = probe(tmp / name, "format=duration");
    // Within a frame of the clip and the hold; the master's within a FLAC block of 96 ms.
    EXPECT_NEAR(std::atof(length.c_str() + length.find('=') + 1), clip + hold, c.format == "mkv" ? 0.1 : 0.05)
        << length;

    int w = 0, h = 0;
    std::vector<std::uint8_t> end = frame_rgb(tmp / "end.png", w, h);
    if (c.format == "mkv" && w != 640) {
      ADD_FAILURE() << "the final screen is a text screen, at the master's size";
      continue;
    }
    // Every frame at its own moment, also where the parts the video is made in meet (a
    // clip this long is in several): in a time base of whole milliseconds, or exact.
    if (c.format != "gif") {
      std::stringstream times(test::run_process({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v",
                                                 "-show_entries", "packet=pts_time", "-of", "csv=p=0", tmp / name},
                                                {}, 60)
                                  .out);
      std::vector<double> pts;
      for (double t = 0; times >> t;) pts.push_back(t);
      std::sort(pts.begin(), pts.end());
      double worst = 0;
      for (std::size_t i = 0; i < pts.size(); ++i)
        worst = std::max(worst, std::abs(pts[i] - pts[0] - static_cast<double>(i) / 30));
      EXPECT_LE(worst, c.format == "mp4" ? 1e-5 : 0.0006) << pts.size() << " frames";
    }
    // How far each decoded frame is from the end shot: the run of near ones at the end.
    DecodedStream decoded(tmp / name, end.size());
    std::vector<double> off;
    for (const std::vector<std::uint8_t>* got; (got = decoded.next()) != nullptr;) {
      long long sum = 0;
      for (std::size_t b = 0; b < end.size(); ++b) sum += std::abs(int(end[b]) - int((*got)[b]));
      off.push_back(static_cast<double>(sum) / static_cast<double>(end.size()));
    }
    EXPECT_EQ(decoded.close(), 0);
    ASSERT_FALSE(off.empty());
    int held = 0;
    while (held < static_cast<int>(off.size()) && off[off.size() - 1 - held] <= c.mean) ++held;
    if (c.format == "gif") {
      // One frame, shown as long as the hold and the moment of the exit's last frame.
      const GifShow show = read_gif(tmp / name);
      if (hold > 0) {
        EXPECT_GE(held, 1);
        EXPECT_GE(show.delays.back(), hold * 100 - 100 / 30 - 1) << "from the first frame after the exit";
      } else {
        EXPECT_EQ(held, 0) << "the cut at the exit, before the farewell's last line";
      }
      continue;
    }
    // Every frame after the exit's moment, at 30 a second: the hold's one frame short when the
    // exit falls on a frame's moment. Before them the screen lacked its last line, which
    // only the exact formats tell apart (in the lossy ones it is within their loss).
    if (hold > 0) {
      EXPECT_GE(held, hold * 30 - 1);
      if (c.mean == 0) {
        EXPECT_LE(held, hold * 30);
      }
    } else {
      EXPECT_EQ(held, 0) << "the cut at the exit, before the farewell's last line";
    }
    // The sound: the run's own up to the exit, then silent to the end. The master's FLAC
    // is exact; the lossy ones are silent after their codec's last frame of the tail.
    const auto decoded_sound = test::run_process({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", tmp / name, "-map",
                                                  "0:a", "-f", "s16le", "-ac", "1", "-ar", "48000", tmp / "a.raw"},
                                                 {}, 120);
    ASSERT_EQ(decoded_sound.status, 0) << decoded_sound.err;
    const std::string raw = test::read_file(tmp / "a.raw"), wav = test::read_file(tmp / "a.wav");
    const std::size_t exit_samples = (wav.size() - 44) / 2, samples = raw.size() / 2;
    EXPECT_NEAR(static_cast<double>(samples), (clip + hold) * 48000, 48000 * 0.03);
    const auto* sound = reinterpret_cast<const std::int16_t*>(raw.data());
    if (c.format == "mkv") {
      EXPECT_EQ(raw.compare(0, wav.size() - 44, wav, 44), 0) << "the sound up to the exit";
    }
    // A tenth of a second for the speaker's fade and a lossy codec's last frame.
    int loudest = 0;
    for (std::size_t i = exit_samples + 4800; i < samples; ++i) loudest = std::max(loudest, std::abs(int(sound[i])));
    EXPECT_LE(loudest, c.mean == 0 ? 0 : 8) << "silent over the hold";
  }
}

// The same options give the same bytes on any machine: a video made in parts side by
// side, rendered on one processor and on all of them. Neither the parts nor any encoder's
// threads may follow the processors there are.
TEST(VideoInParts, TheSameBytesOnOneProcessorAndOnAll) {
  if (!have_ffmpeg_tools() || !test::have_program("taskset")) GTEST_SKIP() << "ffmpeg or taskset is not installed";
  Scratch tmp;
  for (const std::string format : {"mp4", "webm", "mkv"}) {
    SCOPED_TRACE(format);
    // 13 s at 30 frames a second: three parts.
    std::vector<std::string> clip = {"--stop-after", "party_screen", "--fps", "30"};
    if (format != "mkv") clip.insert(clip.end(), {"--size", "640x480"});
    std::vector<std::string> all = clip, one = {"/usr/bin/taskset", "-c", "0", binary("vespera-render"), "--quiet"};
    all.insert(all.end(), {"--video", tmp / ("all." + format)});
    one.insert(one.end(), clip.begin(), clip.end());
    one.insert(one.end(), {"--video", tmp / ("one." + format)});
    const auto a = render(all);
    ASSERT_EQ(a.status, 0) << a.err;
    const auto o = test::run_process(one, {}, 300);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(test::read_file(tmp / ("all." + format)) == test::read_file(tmp / ("one." + format)));
  }
}

// The plan of parts: no part shorter than 4 s (but a clip's only one), never more frames'
// bytes in the encoders at once than 80 MB (but one at once whatever its size), and the
// same threads for every part; a video made alone gets the whole video's threads.
TEST(VideoInParts, ThePlanKeepsPartsLongAndMemoryBounded) {
  const struct {
    VideoFormat format;
    VideoQuality quality;
    int width, height;
  } videos[] = {
      {VideoFormat::mp4, VideoQuality::upload, 1440, 1080},  {VideoFormat::mp4, VideoQuality::web, 2880, 2160},
      {VideoFormat::mp4, VideoQuality::upload, 2880, 2160},  {VideoFormat::mp4, VideoQuality::lossless, 8192, 4352},
      {VideoFormat::webm, VideoQuality::upload, 1440, 1080}, {VideoFormat::webm, VideoQuality::lossless, 2880, 2160},
      {VideoFormat::mkv, VideoQuality::upload, 640, 400}};
  for (const auto& v : videos) {
    for (const std::uint64_t frames : {1ULL, 239ULL, 480ULL, 3000ULL, 6611ULL, 36000ULL}) {
      SCOPED_TRACE(std::to_string(v.width) + "x" + std::to_string(v.height) + ", " + std::to_string(frames) +
                   " frames");
      const PartPlan plan = part_plan(v.format, v.quality, v.width, v.height, frames, 60);
      ASSERT_GE(plan.parts, 1);
      EXPECT_TRUE(plan.parts == 1 || frames / static_cast<std::uint64_t>(plan.parts) >= 240);
      EXPECT_GE(plan.at_once, 1);
      EXPECT_LE(plan.at_once, plan.parts);
      const std::size_t bytes = sent_frame_bytes(picture_encoding(v.format, v.quality, 1).sent, v.width, v.height);
      EXPECT_TRUE(plan.at_once == 1 || static_cast<std::size_t>(plan.at_once) * bytes <= 80'000'000);
      EXPECT_TRUE(plan.at_once > 1 || plan.threads == whole_video_threads);
      EXPECT_GE(plan.threads, 1);
    }
  }
  // The whole show at 1080p60 and 2160p60, as measured.
  const PartPlan mp4 = part_plan(VideoFormat::mp4, VideoQuality::upload, 1440, 1080, 6611, 60);
  const PartPlan webm = part_plan(VideoFormat::webm, VideoQuality::upload, 1440, 1080, 6611, 60);
  const PartPlan uhd = part_plan(VideoFormat::mp4, VideoQuality::upload, 2880, 2160, 6611, 60);
  EXPECT_EQ((std::vector<int>{mp4.parts, mp4.at_once, mp4.threads}), (std::vector<int>{8, 8, 3}));
  EXPECT_EQ((std::vector<int>{webm.parts, webm.at_once, webm.threads}), (std::vector<int>{24, 12, 1}));
  EXPECT_EQ((std::vector<int>{uhd.parts, uhd.at_once, uhd.threads}), (std::vector<int>{8, 4, 4}));
}

// --size for --shot: the same screen as the native shot, as exact blocks.
TEST(SizedStills, AShotAtASizeIsTheScreenInBlocks) {
  Scratch tmp;
  const auto r = render({"--shot", "color_sweeps=" + (tmp / "n.png"), "--stop-after", "color_sweeps"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto s = render({"--shot", "color_sweeps=" + (tmp / "s.png"), "--stop-after", "color_sweeps", "--size",
                         "1600x1200", "--scaling", "sharp"});
  ASSERT_EQ(s.status, 0) << s.err;
  int nw = 0, nh = 0, sw = 0, sh = 0;
  const std::vector<std::uint8_t> native = frame_rgb(tmp / "n.png", nw, nh);
  const std::vector<std::uint8_t> sized = frame_rgb(tmp / "s.png", sw, sh);
  ASSERT_EQ(nw, 320);
  ASSERT_EQ(sw, 1600);
  ASSERT_EQ(sh, 1200);
  int wrong = 0;
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      for (int c = 0; c < 3; ++c) {
        wrong += sized[(static_cast<std::size_t>(y) * sw + x) * 3 + c] !=
                 native[(static_cast<std::size_t>(y / 6) * nw + x / 5) * 3 + c];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vespera
