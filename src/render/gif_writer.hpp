#pragma once
// The show as an animated GIF, written as it plays: each frame only the rectangle that
// changed, a run of identical frames one frame with a longer delay, the delays in whole
// 1/100 s carried from frame to frame so that their sum is the show's length. Colours are
// exact: the frames come scaled without blends, so a frame has at most the screen's 256.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/pace.hpp"
#include "platform/viewport.hpp"
#include "render/encoder.hpp"
#include "render/failure.hpp"
#include "render/output_file.hpp"

struct GifFileType;

namespace vespera {

// The shortest delay every player shows as written (shorter ones are slowed down).
inline constexpr int shortest_gif_delay = 2;  // in 1/100 s

class GifColorIndex;

class GifWriter {
 public:
  // Into an open file, frames of width x height.
  GifWriter(OutputFile& out, int width, int height);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  Failure start();
  // The frame shown from show time `at`: xRGB pixels, of which only `changed` may differ
  // from the frame before.
  Failure add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits at);
  // The last frame held until show time `end`, and the file's trailer.
  Failure finish(ClockUnits end);

  // The delay table of a run, for tests: hundredths of a second per written frame.
  const std::vector<int>& delays() const { return delays_; }

 private:
  Failure write_pending(ClockUnits until);
  Failure fault() const;

  OutputFile& out_;
  int width_, height_;
  GifFileType* gif_ = nullptr;
  Failure write_failure_;
  bool pending_ = false;
  Rect pending_rect_{};
  std::vector<std::uint32_t> held_;  // the frame waiting for its delay
  std::vector<std::uint8_t> line_;
  std::unique_ptr<GifColorIndex> global_index_, frame_index_;  // the file's colours, a frame's own
  std::vector<int> delays_;
  std::string about_;                    // its comment
  std::int64_t written_hundredths_ = 0;  // the delays written so far
  friend int write_gif_bytes(GifFileType*, const unsigned char*, int);
};

// The GIF behind the encoders' face: its file written as the show plays, without sound.
class GifEncoder final : public Encoder {
 public:
  GifEncoder(const OutputTarget& target, int width, int height) : file_(target), gif_(file_, width, height) {}

  Failure start() override;
  Failure add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits at) override {
    return gif_.add_frame(pixels, changed, at);
  }
  void set_chapters(const std::vector<VideoChapter>&, ClockUnits) override {}
  Failure finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end) override;

 private:
  OutputFile file_;
  GifWriter gif_;
};

}  // namespace vespera
