#pragma once
// What ffmpeg is told for each format and quality: one table of the encoders' settings,
// which the runs that encode the picture and the sound take their arguments from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/encoder.hpp"
#include "render/video_format.hpp"

namespace vespera {

// ffmpeg's name of a format's container.
const char* container_name(VideoFormat format);

// The frames as they are sent: planar Y'CbCr in BT.709's limited range, converted here
// (bt709.hpp), or the xRGB pixels themselves (ffmpeg's bgr0).
enum class FramesSent : std::uint8_t { yuv420, yuv444, xrgb };

// The bytes of a width x height frame as it is sent.
std::size_t sent_frame_bytes(FramesSent sent, int width, int height);

struct PictureEncoding {
  FramesSent sent = FramesSent::yuv420;
  // After the input: the codec and its settings, the pixel format encoded and the colour
  // tags.
  std::vector<std::string> arguments;
};

// The encoder threads of a video made by one ffmpeg run.
inline constexpr int whole_video_threads = 8;

// On `threads` encoder threads: fixed, never the machine's count, as an encoder's bytes
// may depend on its threads.
PictureEncoding picture_encoding(VideoFormat format, VideoQuality quality, int threads);

// How a video is made in parts of time, side by side, each by a renderer and an ffmpeg
// of its own: how many parts, how many made at once (as one ends the next starts), and
// each part's encoder threads. From the options and the clip's length alone, never the
// machine's processors: the parts and the encoders' threads decide the bytes, which are
// the same on every machine.
struct PartPlan {
  int parts = 1;
  int at_once = 1;
  int threads = 1;
};
PartPlan part_plan(VideoFormat format, VideoQuality quality, int width, int height, std::uint64_t frames, int fps);

// What a video tells of itself, in ffmpeg's metadata file: the show's title, group and
// year and the renderer that made it, and a chapter for each scene, up to the next or to
// the video's end.
std::string video_metadata(const std::vector<VideoChapter>& chapters, ClockUnits end);

// The sound's codec and its settings.
std::vector<std::string> sound_encoding(VideoFormat format);

}  // namespace vespera
