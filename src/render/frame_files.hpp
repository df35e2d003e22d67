#pragma once
// Every frame of a run as a numbered PNG in a folder (--frames), encoded on a few threads
// beside the show. The show's thread only hands each frame's screen over and goes on, in
// its own order; a frame that shows the same picture as the one before is not encoded
// again: its bytes are written once more under the next number. The files are the same
// whatever the number of threads. A folder holds one run's frames: the plan refuses one
// that holds frames already, and a run that ends early leaves frames 0 to N without a
// gap (the threads write out of order; what lies beyond the first missing frame goes).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shown_screen.hpp"
#include "render/failure.hpp"
#include "render/frame_picture.hpp"
#include "screen/screen.hpp"

namespace vespera {

// The zlib level of the frames, chosen by measuring the whole show (vespera_frames_bench):
// level 3 encodes in a third of the time of level 6 (the stills' level) for files 26 %
// larger; level 2 is no faster and 31 % larger, 4 and 5 take twice as long.
inline constexpr int frames_png_level = 3;

// Is this a frame's name in a frames folder: "frame-", then ".png" in any letter case?
bool is_frame_name(const std::string& name);

// The files in folder named as frames (none when it does not exist yet).
std::size_t frames_in(const std::string& folder);

class FrameFiles {
 public:
  // Frames go to folder/frame-NNNNNN.png, each the exact screen or, given a size, the
  // picture drawn at that size; threads: at least 1.
  FrameFiles(std::string folder, int zlib_level, unsigned threads, std::optional<FrameSize> size = std::nullopt);
  // Stops the threads: a frame not yet written is not written, nor left half-written,
  // and none is left after a missing one.
  ~FrameFiles();
  FrameFiles(const FrameFiles&) = delete;
  FrameFiles& operator=(const FrameFiles&) = delete;

  // Frame index (the next after the last) shows this screen. A fault of a frame handed
  // over earlier, if any: the run stops there.
  Failure add(std::uint64_t index, const ScreenState& screen);
  // Every frame handed over is written: the fault of the first frame that failed.
  Failure finish();

  // Frames encoded and frames written: the encoded ones are the distinct pictures.
  std::uint64_t encoded() const { return encoded_.load(); }
  // The bytes of the files written.
  std::uint64_t bytes() const { return bytes_.load(); }

  // The threads for this machine: its processors, at most eight.
  static unsigned default_threads();

 private:
  // A run of frames showing one picture: encoded once, written count times.
  struct Run {
    ScreenState screen;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::vector<std::uint8_t> png;
  };

  void work();
  // picture: this thread's own, when the frames have a size; written: the frames of the
  // run that are on disk.
  Failure write_run(Run& run, FramePicture* picture, std::uint64_t& written) const;
  bool encode(Run& run, FramePicture* picture) const;  // run.png from run.screen
  void hand_over_open_run();
  Failure first_fault();
  // Under mutex_: frames first .. first + written - 1 are on disk.
  void note_written(std::uint64_t first, std::uint64_t written);
  // Once every thread is idle: removes the frames written beyond the first missing one.
  void remove_beyond_gap();

  const std::string folder_;
  const int zlib_level_;
  const std::optional<FrameSize> size_;
  std::vector<Run> runs_;
  ShownScreen last_{};  // the picture of the open run
  Run* open_ = nullptr;
  std::atomic<std::uint64_t> encoded_{0};
  mutable std::atomic<std::uint64_t> bytes_{0};  // counted as the writers go

  std::mutex mutex_;
  std::condition_variable work_ready_, run_free_;
  std::vector<Run*> free_;
  std::vector<Run*> queue_;  // a ring of the runs handed over, oldest first
  std::size_t queue_head_ = 0, queued_ = 0;
  std::size_t busy_ = 0;               // runs being encoded or written
  std::atomic<bool> stopping_{false};  // set under mutex_, read between files too
  bool failed_ = false;
  std::uint64_t failed_index_ = 0;
  Failure failure_{};
  // Frames 0 .. prefix_ - 1 are all written; beyond_ holds the ranges written past the
  // first frame missing: written out of order, or past one that will never be written.
  std::uint64_t prefix_ = 0;
  bool started_ = false;   // the first frame has come: prefix_ starts there
  bool finished_ = false;  // every frame written
  struct Written {
    std::uint64_t first = 0, count = 0;
  };
  std::vector<Written> beyond_;
  std::vector<std::thread> threads_;
};

}  // namespace vespera
