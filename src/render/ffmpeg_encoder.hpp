#pragma once
// The mp4, webm and mkv, encoded by ffmpeg run as a program: the frames go down a pipe as
// ffmpeg takes them (planar Y'CbCr 4:2:0 in BT.709 for the mp4 and webm, the xRGB pixels
// themselves for the lossless mkv) into a file of the picture alone, which a second run
// joins with the sound.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "render/encoder.hpp"

namespace vespera {

// ffmpeg encoding the picture alone into a file by name, frame by frame.
class FfmpegPictures {
 public:
  FfmpegPictures(VideoFormat format, int fps, int width, int height);

  // Starts ffmpeg writing `path`: false when it could not be run.
  bool start(const std::string& path);
  // The frame: xRGB pixels of which only `changed` differs from the frame before.
  ChildProcess::Sent add_frame(const std::uint32_t* pixels, const Rect& changed);
  // The input ended, ffmpeg waited for: how it ended (said() tells why).
  ChildEnd finish();
  // Stops ffmpeg at once.
  void stop() { ffmpeg_.kill(); }
  const std::string& said() { return ffmpeg_.said(); }

 private:
  // Brings a frame buffer up to the picture, in the part that changed since it was sent.
  void fill(std::uint8_t* frame, const std::uint32_t* pixels, const Rect& stale) const;

  VideoFormat format_;
  int fps_, width_, height_;
  ChildProcess ffmpeg_;
  // What ffmpeg is sent, in buffers taken in turn: the pipe holds their pages, not
  // copies, until ffmpeg reads them.
  std::size_t frame_bytes_ = 0;
  std::vector<std::uint8_t> memory_;
  std::vector<std::uint8_t*> frames_;
  std::vector<Rect> stale_;  // per buffer: what changed since it was last filled
  std::size_t next_ = 0;
  bool by_reference_ = false;
};

class FfmpegEncoder final : public Encoder {
 public:
  FfmpegEncoder(const OutputTarget& target, VideoFormat format, int fps, int width, int height);
  ~FfmpegEncoder() override;  // ffmpeg stopped at once, its files removed

  Failure start() override;
  Failure add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits at) override;
  Failure finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end) override;

 private:
  Failure fault(const std::string& why) const;
  // ffmpeg's run told, once it has ended: nothing when it made its file whole, else why
  // in one line, in ffmpeg's own words where they tell more.
  Failure outcome(const ChildEnd& end, const std::string& said, const std::string& why);

  OutputTarget target_;
  VideoFormat format_;
  OutputFile video_only_;  // the frames as ffmpeg encodes them
  OutputFile sound_;       // the sound, for joining (a scratch file, never renamed)
  OutputFile joined_;      // video and sound
  FfmpegPictures pictures_;
  ChildProcess joining_;
  bool running_ = false;  // pictures_ is taking frames
};

}  // namespace vespera
