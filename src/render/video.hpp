#pragma once
// Video through ffmpeg, run as a program: frames piped in as raw RGB, scaled to 4:3
// with crisp pixels, then joined with the sound.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/output_file.hpp"
#include "screen/screen.hpp"

namespace vespera {

enum class VideoFormat { mp4, webm, gif };

bool video_format_of(const std::string& path, VideoFormat& format);

// Is ffmpeg on the PATH?
bool have_ffmpeg();

class VideoWriter {
 public:
  VideoWriter(std::string path, VideoFormat format, int fps);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts ffmpeg; the reason on failure, else empty.
  std::string start();
  // One frame of the show.
  bool add_frame(const ScreenState& screen);
  // Ends the video and joins it with the sound (a WAV file; ignored for GIF).
  std::string finish(const std::string& wav_path);

 private:
  std::string path_;
  VideoFormat format_;
  int fps_;
  OutputFile video_only_;
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::vector<std::uint8_t> frame_;
  std::vector<std::uint32_t> argb_;
};

}  // namespace vespera
