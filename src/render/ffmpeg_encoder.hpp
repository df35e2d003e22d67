#pragma once
// The mp4, webm and mkv, encoded by ffmpeg run as a program: the frames go down a pipe as
// ffmpeg takes them (planar Y'CbCr 4:2:0 in BT.709 for the mp4 and webm, the xRGB pixels
// themselves for the lossless mkv) into a file of the picture alone, which a second run
// joins with the sound.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "render/encoder.hpp"
#include "render/video_encoding.hpp"

namespace vespera {

// ffmpeg encoding the picture alone into a file by name, frame by frame.
class FfmpegPictures {
 public:
  FfmpegPictures(VideoFormat format, VideoQuality quality, int fps, int width, int height,
                 int threads = whole_video_threads);

  // Starts ffmpeg writing `path`: false when it could not be run.
  bool start(const std::string& path);
  // The frame: xRGB pixels of which only `changed` differs from the frame before.
  ChildProcess::Sent add_frame(const std::uint32_t* pixels, const Rect& changed);
  // The last frame has been sent: ffmpeg encodes to the end on its own.
  void end_input() { ffmpeg_.end_input(); }
  // The input ended, ffmpeg waited for: how it ended (said() tells why). The frame
  // buffers go with it.
  ChildEnd finish();
  // Stops ffmpeg at once.
  void stop() { ffmpeg_.kill(); }
  bool running() const { return ffmpeg_.running(); }
  std::uint64_t frames_sent() const { return sent_; }
  int fps() const { return fps_; }
  const std::string& said() { return ffmpeg_.said(); }

 private:
  // Brings a frame buffer up to the picture, in the part that changed since it was sent.
  void fill(std::uint8_t* frame, const std::uint32_t* pixels, const Rect& stale) const;

  VideoFormat format_;
  VideoQuality quality_;
  int fps_, width_, height_, threads_;
  FramesSent sent_as_ = FramesSent::yuv420;
  ChildProcess ffmpeg_;
  // What ffmpeg is sent, in buffers taken in turn: the pipe holds their pages, not
  // copies, until ffmpeg reads them.
  std::size_t frame_bytes_ = 0;
  std::vector<std::uint8_t> memory_;
  std::vector<std::uint8_t*> frames_;
  std::vector<Rect> stale_;  // per buffer: what changed since it was last filled
  std::size_t next_ = 0;
  bool by_reference_ = false;
  std::uint64_t sent_ = 0;
};

// The video in `parts` parts of time, one after the other, each encoded by an ffmpeg of
// its own on `threads` threads; the join puts them together as they are, with the
// sound. With one part the frames come through add_frame; with more, each part's ffmpeg
// is started by start_part(k), its frames go to part(k) directly (from any one thread),
// and end_part(k) ends it; add_frame is not used.
class FfmpegEncoder final : public Encoder {
 public:
  FfmpegEncoder(const OutputTarget& target, VideoFormat format, VideoQuality quality, int fps, int width, int height,
                int parts = 1, int threads = whole_video_threads);
  ~FfmpegEncoder() override;  // ffmpeg stopped at once, its files removed

  // The files made; with one part its ffmpeg started.
  Failure start() override;
  // A part's ffmpeg started (a video in one part's already is, by start()); then its last
  // frame sent, its ffmpeg waited for: how it went, in ffmpeg's words. Parts apart may be
  // started and ended side by side.
  Failure start_part(std::size_t k);
  Failure end_part(std::size_t k);
  Failure add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits at) override;
  // The sound encoded now, beside the picture, when it is known before the frames end;
  // else finish() encodes it.
  Failure encode_sound(const std::vector<std::int16_t>& samples, int sample_rate);
  void set_chapters(const std::vector<VideoChapter>& chapters, ClockUnits end) override {
    chapters_ = chapters;
    end_ = end;
  }
  Failure finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end) override;
  // The parts' ends: each ffmpeg still running told the frames have ended, and waited
  // for; the first part's failure, in ffmpeg's words. finish() begins with it.
  Failure end_parts();

  std::size_t parts() const { return parts_.size(); }
  FfmpegPictures& part(std::size_t k) { return *parts_[k]; }

 private:
  Failure fault(const std::string& why) const;
  // ffmpeg's run told, once it has ended: nothing when it made its file whole, else why
  // in one line, in ffmpeg's own words where they tell more.
  Failure outcome(const ChildEnd& end, const std::string& said, const std::string& why);

  OutputTarget target_;
  VideoFormat format_;
  // Each part's frames as ffmpeg encodes them (scratch files beside the target, as are
  // the others but the joined one, which becomes it).
  std::vector<std::unique_ptr<OutputFile>> part_files_;
  std::vector<std::unique_ptr<FfmpegPictures>> parts_;
  std::unique_ptr<bool[]> part_ended_;  // by end_part, each from its own thread
  std::vector<Failure> part_outcomes_;
  OutputFile part_list_;  // the parts in order, for the join
  OutputFile metadata_;   // the tags and chapters, for the join
  std::vector<VideoChapter> chapters_;
  ClockUnits end_ = 0;
  OutputFile sound_;          // the sound as a WAV
  OutputFile encoded_sound_;  // the sound as the file takes it
  OutputFile joined_;         // video and sound
  ChildProcess sounding_, joining_;
  bool running_ = false;  // the parts are taking frames
  bool sound_started_ = false;
};

}  // namespace vespera
