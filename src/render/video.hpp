#pragma once
// Video through ffmpeg, run as a program: frames piped in as raw RGB, scaled to 4:3
// with crisp pixels, then joined with the sound.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/failure.hpp"
#include "render/output_file.hpp"
#include "screen/screen.hpp"

namespace vespera {

enum class VideoFormat { mp4, webm, gif };

bool video_format_of(const std::string& path, VideoFormat& format);

// Is ffmpeg on the PATH?
bool have_ffmpeg();

class VideoWriter {
 public:
  VideoWriter(const OutputTarget& target, VideoFormat format, int fps);
  // Without finish(): ffmpeg is stopped at once and its files removed.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts ffmpeg.
  Failure start();
  // One frame of the show.
  Failure add_frame(const ScreenState& screen);
  // Ends the video and joins it with the sound (ignored for GIF).
  Failure finish(const std::vector<std::int16_t>& samples, int sample_rate);

 private:
  Failure fault(const std::string& why) const;
  void stop_ffmpeg();

  OutputTarget target_;
  VideoFormat format_;
  int fps_;
  OutputFile video_only_;  // the frames as ffmpeg encodes them
  OutputFile sound_;       // the sound, for joining (a scratch file, never renamed)
  OutputFile joined_;      // video and sound
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint32_t> argb_;
};

}  // namespace vespera
