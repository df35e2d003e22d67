#pragma once
// The video formats a render writes, known by their file names, and what each takes by
// default.
#include <cstdint>
#include <string>

#include "render/frame_picture.hpp"

namespace vespera {

enum class VideoFormat { mp4, webm, mkv, gif };

bool video_format_of(const std::string& path, VideoFormat& format);

// How a .mp4 or .webm is encoded (--quality): small files that stream well; visually
// lossless pixel art for video sites, which encode it again anyway (the default); or
// lossless, decoding to exactly the renderer's frames.
enum class VideoQuality : std::uint8_t { web, upload, lossless };
inline constexpr VideoQuality default_video_quality = VideoQuality::upload;

// The frame rate video sites show best, and the most a GIF's 1/100 s delays keep right
// in every player.
inline constexpr int default_video_fps = 60;
inline constexpr int largest_gif_fps = 50;

// What a format takes when the command line names no size: 4:3 at 1080 lines, 640x480 for
// a GIF; the lossless master is always the screen's own 640x400.
FrameSize default_frame_size(VideoFormat format);
// The rate a format is sampled at, for a show run at fps.
int video_sample_rate(VideoFormat format, int fps);

// The most a codec's highest level allows, which players and sites are made to take: a
// frame larger or a rate faster is refused by many. H.264's level 6.2 counts macroblocks
// of 16x16 pixels, VP9's level 6.2 pixels; both come to about 8192x4352 a frame.
struct CodecLimit {
  const char* codec;
  const char* unit;      // what a frame is counted in
  int block;             // pixels on a side of the unit (16, or 1 for pixels)
  long long per_frame;   // of the unit
  long long per_second;  // of the unit
};
inline constexpr CodecLimit h264_level_6_2{"H.264", "macroblocks of 16x16 pixels", 16, 139'264, 16'711'680};
inline constexpr CodecLimit vp9_level_6_2{"VP9", "pixels", 1, 35'651'584, 4'706'009'088};

// Why frames of width x height at fps are more than the format's codec takes (the option
// named first, without "see --help"), or empty when they are not.
std::string beyond_codec_limit(VideoFormat format, int width, int height, int fps);

}  // namespace vespera
