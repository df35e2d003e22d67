/*
 * Settles a video's format, size and sample rate, checks size and rate against the codec's limits,
 * and turns screens into encoded frames. VideoWriter owns one picture and one encoder: add_frame()
 * draws into the first and passes its pixels and changed area to the second. The calls run
 * start(), add_frame() for each frame, then finish(), and each hands the encoder's failure back
 * unchanged.
 */
#include "render/video.hpp"

#include <algorithm>

#include "platform/child_process.hpp"
#include "screen/raster.hpp"

namespace vespera {
namespace {

// The lossless master: graphics pixels as 2x2 blocks, text screens at their raster.
constexpr int master_w = text_raster_width, master_h = text_raster_height;

}  // namespace

bool video_format_of(const std::string& path, VideoFormat& format) {
  if (has_extension(path, ".mp4")) {
    format = VideoFormat::mp4;
  } else if (has_extension(path, ".webm")) {
    format = VideoFormat::webm;
  } else if (has_extension(path, ".mkv")) {
    format = VideoFormat::mkv;
  } else if (has_extension(path, ".gif")) {
    format = VideoFormat::gif;
  } else {
    return false;
  }
  return true;
}

bool have_ffmpeg() { return program_on_path("ffmpeg"); }

FrameSize default_frame_size(VideoFormat format) {
  switch (format) {
    case VideoFormat::gif: return {640, 480, Scaling::nearest};
    case VideoFormat::mkv: return {master_w, master_h, Scaling::nearest};
    default: return {1440, 1080, Scaling::sharp};
  }
}

// A GIF asked for at 60 is sampled at 50, and one at 30 stays at 30.
int video_sample_rate(VideoFormat format, int fps) {
  return format == VideoFormat::gif ? std::min(fps, largest_gif_fps) : fps;
}

std::string beyond_codec_limit(VideoFormat format, int width, int height, int fps) {
  if (format != VideoFormat::mp4 && format != VideoFormat::webm) return "";
  const CodecLimit& limit = format == VideoFormat::mp4 ? h264_level_6_2 : vp9_level_6_2;
  const char* file = format == VideoFormat::mp4 ? "a .mp4" : "a .webm";
  // Rounded up, as a partly filled block counts whole: 1440x1080 in H.264 is 90 x 68 = 6120
  // macroblocks.
  const long long across = (width + limit.block - 1) / limit.block, down = (height + limit.block - 1) / limit.block;
  const long long frame = across * down;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string highest = std::string(limit.codec) + "'s highest level (6.2) takes at most ";
  if (frame > limit.per_frame) {
    // The largest of the exact sizes (whole blocks of 5x6 screen pixels) that fits.
    int k = 1;
    // 1600 and 1200 divide evenly by 16, so nothing is lost in the division. For H.264, 4 gives
    // 400 x 300 = 120000 and 5 would give 187500, past 139264, so 6400x4800 is named.
    while (static_cast<long long>(1600 * (k + 1) / limit.block) * (1200 * (k + 1) / limit.block) <= limit.per_frame)
      ++k;
    return "--size " + size + " is more than " + file + " holds: " + highest + std::to_string(limit.per_frame) + " " +
           limit.unit + " a frame, and " + size + " is " + std::to_string(frame) + " (" + std::to_string(1600 * k) +
           "x" + std::to_string(1200 * k) + " is the largest exact size that fits)";
  }
  // 8192x4352 is 139264 macroblocks, so H.264 takes 120 frames a second there and 121 is refused.
  // A frame of zero blocks never reaches the division below.
  if (frame * fps > limit.per_second) {
    return "--fps " + std::to_string(fps) + " at " + size + " is more than " + file + " holds: " + highest +
           std::to_string(limit.per_second) + " " + limit.unit + " a second, and this is " +
           std::to_string(frame * fps) + " (at most " + std::to_string(limit.per_second / frame) +
           " frames a second at this size)";
  }
  return "";
}

FramePicture video_picture(VideoFormat format, const FrameSize& size) {
  return format == VideoFormat::mkv ? FramePicture(master_w, master_h, {0, 0, master_w, master_h}, Scaling::nearest)
                                    : FramePicture(size);
}

// picture_ is declared before encoder_ and so is built first: the encoder takes its dimensions
// from the picture, not from `size`, which .mkv ignores. Swapping the two members would read a
// picture not yet built.
VideoWriter::VideoWriter(const OutputTarget& target, VideoFormat format, int fps, const FrameSize& size,
                         VideoQuality quality)
    : picture_(video_picture(format, size)),
      encoder_(make_encoder(target, format, quality, fps, picture_.width(), picture_.height())) {}

Failure VideoWriter::start() { return encoder_->start(); }

Failure VideoWriter::add_frame(const ScreenState& s, ClockUnits at) {
  const Rect changed = picture_.draw(s);
  return encoder_->add_frame(picture_.pixels(), changed, at);
}

Failure VideoWriter::finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end) {
  return encoder_->finish(samples, sample_rate, end);
}

}  // namespace vespera
