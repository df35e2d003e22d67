#include "render/frame_files.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/screen_png.hpp"
#include "render/output_file.hpp"
#include "render/stop_signals.hpp"

namespace vespera {

FrameFiles::FrameFiles(std::string folder, int zlib_level, unsigned threads, std::optional<FrameSize> size)
    : folder_(std::move(folder)), zlib_level_(zlib_level), size_(size) {
  threads = std::max(threads, 1u);
  // Every thread busy with one run and one more waiting for each, and the open run: the
  // show runs ahead of the encoders by that much at most, in memory fixed at the start.
  runs_.resize(2 * threads + 1);
  for (Run& run : runs_) free_.push_back(&run);
  queue_.resize(runs_.size());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

FrameFiles::~FrameFiles() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned FrameFiles::default_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

Failure FrameFiles::first_fault() {
  const std::lock_guard lock(mutex_);
  return failure_;
}

Failure FrameFiles::add(std::uint64_t index, const ScreenState& screen) {
  // take_changes keeps the new picture as the one to compare the next frame with.
  const bool same = last_.take_changes(screen).empty();
  if (open_ != nullptr && same && index == open_->first + open_->count) {
    ++open_->count;
    return first_fault();
  }
  if (open_ != nullptr) hand_over_open_run();
  {
    std::unique_lock lock(mutex_);
    run_free_.wait(lock, [this] { return !free_.empty() || failed_; });
    if (failed_) return failure_;
    open_ = free_.back();
    free_.pop_back();
  }
  open_->screen = screen;
  open_->first = index;
  open_->count = 1;
  return Failure();
}

void FrameFiles::hand_over_open_run() {
  {
    const std::lock_guard lock(mutex_);
    queue_[(queue_head_ + queued_) % queue_.size()] = std::exchange(open_, nullptr);
    ++queued_;
  }
  work_ready_.notify_one();
}

Failure FrameFiles::finish() {
  if (open_ != nullptr) hand_over_open_run();
  std::unique_lock lock(mutex_);
  run_free_.wait(lock, [this] { return queued_ == 0 && busy_ == 0; });
  return failure_;
}

void FrameFiles::work() {
  // Each thread draws into a frame of its own, made before the first run comes.
  std::optional<FramePicture> picture;
  if (size_) picture.emplace(*size_);
  for (;;) {
    Run* run = nullptr;
    bool skip = false;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || queued_ > 0; });
      if (stopping_) return;
      run = queue_[queue_head_];
      queue_head_ = (queue_head_ + 1) % queue_.size();
      --queued_;
      ++busy_;
      skip = failed_;  // the run stops at the first fault: nothing more is written
    }
    Failure f;
    if (!skip) {
      f = write_run(*run, picture ? &*picture : nullptr);
      ++encoded_;
    }
    {
      const std::lock_guard lock(mutex_);
      --busy_;
      // Of the faults of frames written at once, the earliest frame's is the report.
      if (f && (!failed_ || run->first < failed_index_)) {
        failed_ = true;
        failed_index_ = run->first;
        failure_ = std::move(f);
      }
      free_.push_back(run);
    }
    run_free_.notify_all();
  }
}

bool FrameFiles::encode(Run& run, FramePicture* picture) const {
  if (picture == nullptr) return encode_screen_png(run.png, run.screen, zlib_level_);
  picture->draw(run.screen);
  return encode_argb_png(run.png, picture->width(), picture->height(), picture->pixels(), zlib_level_);
}

Failure FrameFiles::write_run(Run& run, FramePicture* picture) const {
  for (std::uint64_t i = 0; i < run.count; ++i) {
    if (stop_requested()) return Failure("stopped by a signal");
    if (stopping_) return Failure("stopped");
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(run.first + i));
    const std::string path = folder_ + "/" + name;
    Checked<OutputTarget> target = find_output_in_folder(folder_, name);
    if (!target.ok()) return Failure("cannot write " + quote_if_needed(path) + ": " + target.failure().why());
    if (i == 0 && !encode(run, picture)) {
      return Failure("cannot write " + quote_if_needed(path) + ": the picture could not be encoded");
    }
    OutputFile out(target.value());
    Failure f = out.open();
    if (!f) f = out.write(run.png.data(), run.png.size());
    if (!f) f = out.finish();
    if (f) return f;
  }
  return Failure();
}

}  // namespace vespera
