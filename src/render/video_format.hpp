#pragma once
// The video formats a render writes, known by their file names, and what each takes by
// default.
#include <string>

#include "render/frame_picture.hpp"

namespace vespera {

enum class VideoFormat { mp4, webm, mkv, gif };

bool video_format_of(const std::string& path, VideoFormat& format);

// The frame rate video sites show best, and the most a GIF's 1/100 s delays keep right
// in every player.
inline constexpr int default_video_fps = 60;
inline constexpr int largest_gif_fps = 50;

// What a format takes when the command line names no size: 4:3 at 1080 lines, 640x480 for
// a GIF; the lossless master is always the screen's own 640x400.
FrameSize default_frame_size(VideoFormat format);
// The rate a format is sampled at, for a show run at fps.
int video_sample_rate(VideoFormat format, int fps);

}  // namespace vespera
