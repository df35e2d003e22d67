#pragma once
// Video files. vespera draws every frame itself, at the frame's size and look; ffmpeg,
// run as a program, only encodes them (H.264 in .mp4, VP9 in .webm, the lossless FFV1
// master in .mkv) and joins them with the sound. A GIF is written here, with giflib.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/pace.hpp"
#include "render/failure.hpp"
#include "render/frame_picture.hpp"
#include "render/output_file.hpp"
#include "screen/screen.hpp"

namespace vespera {

enum class VideoFormat { mp4, webm, mkv, gif };

bool video_format_of(const std::string& path, VideoFormat& format);

// Is ffmpeg on the PATH?
bool have_ffmpeg();

// The frame rate video sites show best, and the most a GIF's 1/100 s delays keep right
// in every player.
inline constexpr int default_video_fps = 60;
inline constexpr int largest_gif_fps = 50;

// What a format takes when the command line names no size: 4:3 at 1080 lines, 640x480 for
// a GIF; the lossless master is always the screen's own 640x400.
FrameSize default_frame_size(VideoFormat format);
// The rate a format is sampled at, for a show run at fps.
int video_sample_rate(VideoFormat format, int fps);

class GifWriter;

// What ffmpeg says on its standard error in one run, never shown as it comes: kept for
// the one line a failure is told in.
class FfmpegMessages {
 public:
  FfmpegMessages() = default;
  ~FfmpegMessages();
  FfmpegMessages(const FfmpegMessages&) = delete;
  FfmpegMessages& operator=(const FfmpegMessages&) = delete;
  // A new run's: the descriptor for ffmpeg's standard error, or -1.
  int open();
  // ffmpeg has been started (or failed to be): it alone holds the descriptor now.
  void spawned();
  // Once ffmpeg has ended: its last words.
  const std::string& said();

 private:
  int read_ = -1, write_ = -1;
  std::thread reader_;
  std::string text_;
};

class VideoWriter {
 public:
  VideoWriter(const OutputTarget& target, VideoFormat format, int fps, const FrameSize& size);
  // Without finish(): ffmpeg is stopped at once and its files removed.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts ffmpeg.
  Failure start();
  // One frame of the show, the screen at show time `at`.
  Failure add_frame(const ScreenState& screen, ClockUnits at);
  // Ends the video at show time `end` and joins it with the sound (none in a GIF).
  Failure finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end);

 private:
  Failure fault(const std::string& why) const;
  // ffmpeg's run told, once it has ended: nothing when it made its file whole, else why
  // in one line, in ffmpeg's own words where they tell more.
  Failure ffmpeg_outcome(bool succeeded, const std::string& why);
  void stop_ffmpeg();
  Failure send(const std::uint8_t* bytes, std::size_t size);
  // Brings a frame buffer up to the picture, in the part that changed since it was sent.
  void fill(std::uint8_t* frame, const Rect& stale);
  void to_yuv(std::uint8_t* frame, const Rect& changed);

  OutputTarget target_;
  VideoFormat format_;
  int fps_;
  FramePicture picture_;
  OutputFile video_only_;  // the frames as ffmpeg encodes them
  OutputFile sound_;       // the sound, for joining (a scratch file, never renamed)
  OutputFile joined_;      // video and sound
  pid_t pid_ = -1;
  int pipe_ = -1;
  FfmpegMessages messages_;  // of ffmpeg's current or last run
  // What ffmpeg is sent (planar Y'CbCr 4:2:0, or BGRx for the master), in buffers taken
  // in turn: the pipe holds their pages, not copies, until ffmpeg reads them.
  std::size_t frame_bytes_ = 0;
  std::vector<std::uint8_t> memory_;
  std::vector<std::uint8_t*> frames_;
  std::vector<Rect> stale_;  // per buffer: what changed since it was last filled
  std::size_t next_ = 0;
  bool by_reference_ = false;
  std::unique_ptr<GifWriter> gif_;
};

}  // namespace vespera
