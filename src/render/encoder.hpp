#pragma once
// Every video format behind one face: it takes the frames as the renderer draws them, the
// show time each is shown from, and at the end the sound. ffmpeg encodes the mp4, webm and
// mkv (ffmpeg_encoder.hpp); the GIF is written here (gif_writer.hpp).
#include <cstdint>
#include <memory>
#include <vector>

#include "base/pace.hpp"
#include "platform/viewport.hpp"
#include "render/failure.hpp"
#include "render/output_file.hpp"
#include "render/video_format.hpp"

namespace vespera {

// A scene's start in the video, from its first frame: a chapter.
struct VideoChapter {
  const char* scene;  // as --start names it
  ClockUnits start;
};

class Encoder {
 public:
  virtual ~Encoder() = default;  // without finish(): the file is not made, nothing is left behind

  // Ready for the frames.
  virtual Failure start() = 0;
  // The frame shown from show time `at`: xRGB pixels of the frame's size, row after row, of
  // which only `changed` differs from the frame before (the first frame: all of it).
  virtual Failure add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits at) = 0;
  // Before finish(): the chapters, a scene each, and the video's end (a GIF has none).
  virtual void set_chapters(const std::vector<VideoChapter>& chapters, ClockUnits end) = 0;
  // The video ends at show time `end`, with the sound (a GIF has none): the file whole.
  virtual Failure finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end) = 0;
};

// The encoder of a format, for frames of width x height at fps.
std::unique_ptr<Encoder> make_encoder(const OutputTarget& target, VideoFormat format, VideoQuality quality, int fps,
                                      int width, int height);

}  // namespace vespera
