#pragma once
// Video files. vespera draws every frame itself, at the frame's size and look, and hands
// it to the format's encoder (encoder.hpp): ffmpeg, run as a program, for H.264 in .mp4,
// VP9 in .webm and the lossless FFV1 master in .mkv, joined with the sound; giflib for a
// GIF.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/pace.hpp"
#include "render/encoder.hpp"
#include "render/failure.hpp"
#include "render/frame_picture.hpp"
#include "render/output_file.hpp"
#include "render/video_format.hpp"
#include "screen/screen.hpp"

namespace vespera {

// Is ffmpeg on the PATH?
bool have_ffmpeg();

// The picture a format's frames are drawn in: at the size asked for, or the master's own.
FramePicture video_picture(VideoFormat format, const FrameSize& size);

class VideoWriter {
 public:
  VideoWriter(const OutputTarget& target, VideoFormat format, int fps, const FrameSize& size,
              VideoQuality quality = default_video_quality);
  // Without finish(): ffmpeg is stopped at once and its files removed.
  ~VideoWriter() = default;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts the encoder.
  Failure start();
  // One frame of the show, the screen at show time `at`.
  Failure add_frame(const ScreenState& screen, ClockUnits at);
  // Ends the video at show time `end` and joins it with the sound (none in a GIF).
  Failure finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end);
  // Before finish(): a chapter for each scene, from the first frame, to the video's end.
  void set_chapters(const std::vector<VideoChapter>& chapters, ClockUnits end) {
    encoder_->set_chapters(chapters, end);
  }

 private:
  FramePicture picture_;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace vespera
