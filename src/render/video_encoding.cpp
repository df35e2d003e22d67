#include "render/video_encoding.hpp"

#include <algorithm>

#include "build_settings.hpp"
#include "render/show_credits.hpp"

namespace vespera {
namespace {

// Y'CbCr 4:2:0 as converted here, tagged as such, so that every player turns it back into
// the same colours.
// Its chroma sits at the centre of each 2x2 block, the mean of its four pixels.
const std::vector<std::string> bt709_420_tags = {"-pix_fmt",
                                                 "yuv420p",
                                                 "-color_range",
                                                 "tv",
                                                 "-colorspace",
                                                 "bt709",
                                                 "-color_primaries",
                                                 "bt709",
                                                 "-color_trc",
                                                 "bt709",
                                                 "-chroma_sample_location",
                                                 "center"};
// 4:4:4: a chroma for every pixel.
const std::vector<std::string> bt709_444_tags = {"-pix_fmt",         "yuv444p", "-color_range", "tv",
                                                 "-colorspace",      "bt709",   "-color_trc",   "bt709",
                                                 "-color_primaries", "bt709"};
// The pixels themselves: RGB in full range, the sRGB curve of a PC's monitor.
const std::vector<std::string> rgb_tags = {"-color_range",     "pc",    "-colorspace", "rgb",
                                           "-color_primaries", "bt709", "-color_trc",  "iec61966-2-1"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

const char* container_name(VideoFormat f) {
  switch (f) {
    case VideoFormat::mp4: return "mp4";
    case VideoFormat::webm: return "webm";
    case VideoFormat::mkv: return "matroska";
    case VideoFormat::gif: return "gif";
  }
  return "mp4";
}

std::size_t sent_frame_bytes(FramesSent sent, int width, int height) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  switch (sent) {
    case FramesSent::yuv420: return pixels * 3 / 2;
    case FramesSent::yuv444: return pixels * 3;
    case FramesSent::xrgb: break;
  }
  return pixels * 4;
}

PictureEncoding picture_encoding(VideoFormat format, VideoQuality quality, int threads) {
  const std::string t = std::to_string(threads);
  if (format == VideoFormat::mkv) {
    // Pixels 5:6 as wide as tall make 640x400 the 4:3 picture the show was seen as.
    return {FramesSent::xrgb, joined({"-vf", "setsar=5/6", "-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16",
                                      "-slicecrc", "1", "-threads", t},
                                     rgb_tags)};
  }
  const bool mp4 = format == VideoFormat::mp4;
  // VP9 in its realtime mode (the show is large flat areas, which it keeps sharp).
  const std::vector<std::string> vp9_realtime = {"-deadline", "realtime",      "-cpu-used", "8",        "-row-mt",
                                                 "1",         "-tile-columns", "2",         "-threads", t};
  // x264 at a preset and rate factor, or VP9 at a rate factor; each then the pixels' tags.
  // VP9 at a rate factor never uses the frames it holds back (the bytes are the same
  // without): none are, which saves a third of its memory.
  const auto codec = [&](const char* preset, const char* x264_crf, const char* vp9_crf) {
    if (mp4) return std::vector<std::string>{"-c:v", "libx264", "-preset", preset, "-crf", x264_crf, "-threads", t};
    return joined(joined({"-c:v", "libvpx-vp9", "-crf", vp9_crf, "-b:v", "0"}, vp9_realtime), {"-lag-in-frames", "0"});
  };
  switch (quality) {
    case VideoQuality::web:
      // The fastest settings that keep the pictures clean (chosen by measuring).
      return {FramesSent::yuv420, joined(codec("superfast", "18", "30"), bt709_420_tags)};
    case VideoQuality::upload:
      // Chosen by measuring the whole show against its lossless frames (RGB PSNR and
      // SSIM, size, time): 4:2:0 stays under 40.4 dB whatever the codec spends, its colour
      // edges halved (dark blue text on black goes soft); 4:4:4 keeps each pixel's colour:
      // x264 superfast at 12 52.1 dB in 28.4 MB, medium at 12 52.6 dB in 15.8 MB but with
      // twice the CPU and, over a video's 8 parts, 5.3 GB of memory at 1080p, not 3.0.
      return {FramesSent::yuv444, joined(codec("superfast", "12", "20"), bt709_444_tags)};
    case VideoQuality::lossless:
      // RGB itself, lossless: H.264's High 4:4:4 Predictive profile, VP9's profile 1.
      if (mp4) {
        return {FramesSent::xrgb,
                joined({"-c:v", "libx264rgb", "-qp", "0", "-preset", "superfast", "-threads", t}, rgb_tags)};
      }
      return {FramesSent::xrgb,
              joined(joined(joined({"-c:v", "libvpx-vp9", "-lossless", "1"}, vp9_realtime), {"-pix_fmt", "gbrp"}),
                     rgb_tags)};
  }
  return {};
}

PartPlan part_plan(VideoFormat format, VideoQuality quality, int width, int height, std::uint64_t frames, int fps) {
  // Parts of at least 4 s (each begins with a key frame, about as often as x264 puts one
  // anyway). At most so many at once, and fewer for large frames, whose pictures and
  // encoders take much memory (an encoder's grows with its frames: x264 at 2880x2160 in
  // 4:4:4 takes 1.6 GB): as many as frames of 80 MB as sent, 4 at 2880x2160 in 4:4:4, 1
  // at 8192x4352. Each encoder on a share of a fixed count of threads, from 1 to 4 (alone, on 8).
  // Measured on the whole show at 1080p60 on 15 processors, and at 2160p:
  //  - x264 spreads its work over its threads well: 8 parts at once, no more (more and
  //    shorter parts cost more than they gain), on 3 threads each; 4 on 4 at 2160p.
  //  - VP9 does not (two threads spin more than they encode): 12 at once on a thread
  //    each, over 24 parts, so that one slow to encode holds up no other: 4.6 s where 8
  //    parts on 2 threads each took 6.2 s. 4 at once on 3 threads at 2160p.
  //  - FFV1, every frame a key frame, is as fast any way: its bytes do not depend on the
  //    parts or the threads at all.
  struct Row {
    int most_parts, most_at_once, threads_shared;
  };
  const bool vp9 = format == VideoFormat::webm;
  const Row row = vp9 ? Row{24, 12, 12} : format == VideoFormat::mkv ? Row{8, 8, 16} : Row{8, 8, 24};
  constexpr int least_part_seconds = 4;
  constexpr std::uint64_t frame_bytes_at_once = 80'000'000;
  const std::uint64_t by_length = frames / (static_cast<std::uint64_t>(fps) * least_part_seconds);
  const std::uint64_t frame_bytes = sent_frame_bytes(picture_encoding(format, quality, 1).sent, width, height);
  const std::uint64_t by_size = frame_bytes_at_once / std::max<std::uint64_t>(frame_bytes, 1);
  PartPlan plan;
  plan.parts = static_cast<int>(std::clamp<std::uint64_t>(by_length, 1, static_cast<std::uint64_t>(row.most_parts)));
  plan.at_once =
      std::min(plan.parts,
               static_cast<int>(std::clamp<std::uint64_t>(by_size, 1, static_cast<std::uint64_t>(row.most_at_once))));
  plan.threads = plan.at_once == 1 ? whole_video_threads : std::clamp(row.threads_shared / plan.at_once, 1, 4);
  return plan;
}

namespace {

// A value in ffmpeg's metadata file: its special characters escaped.
std::string metadata_value(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string microseconds(ClockUnits t) {
  return std::to_string(
      static_cast<long long>((static_cast<__int128>(t) * 1'000'000 + units_per_second / 2) / units_per_second));
}

}  // namespace

std::string video_metadata(const std::vector<VideoChapter>& chapters, ClockUnits end) {
  std::string text = ";FFMETADATA1\n";
  text += "title=" + metadata_value(show_title) + "\n";
  text += "artist=" + metadata_value(show_group) + "\n";
  text += "date=" + std::to_string(show_year) + "\n";
  text += "comment=" + metadata_value("rendered by vespera-render " + std::string(build::version)) + "\n";
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const ClockUnits until = i + 1 < chapters.size() ? chapters[i + 1].start : end;
    if (until <= chapters[i].start) continue;
    text += "[CHAPTER]\nTIMEBASE=1/1000000\nSTART=" + microseconds(chapters[i].start) + "\nEND=" + microseconds(until) +
            "\ntitle=" + metadata_value(chapters[i].scene) + "\n";
  }
  return text;
}

std::vector<std::string> sound_encoding(VideoFormat format) {
  // Chosen by measuring the whole show's sound against its WAV: the SNR, and the peak
  // above the WAV's (square waves at -12 dBFS, whose flat tops a lossy codec's noise
  // rides on). The encoders spend what the square waves need, far below the rate given.
  switch (format) {
    case VideoFormat::mp4:
      // ffmpeg's AAC encoder shapes its noise in time (TNS) and fills bands with noise
      // (PNS): on the speaker's square waves both throw spikes up to 8 dB above the sound.
      // Its default coder (twoloop) stays at 27 dB SNR with peaks 4 dB over even at
      // 320 kb/s; the fast coder at 192 kb/s: 40.4 dB, 0.9 dB over, about 41 kb/s spent.
      return {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "192k", "-aac_tns", "0", "-aac_pns", "0"};
    case VideoFormat::webm:
      // At 128 kb/s 34.0 dB and 1.1 dB over; at 192 kb/s 34.3 dB, 0.9 dB over, about 48 kb/s.
      return {"-c:a", "libopus", "-b:a", "192k"};
    default: return {"-c:a", "flac"};
  }
}

}  // namespace vespera
