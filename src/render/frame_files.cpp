#include "render/frame_files.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/ending_signals.hpp"
#include "platform/screen_png.hpp"
#include "render/output_file.hpp"

namespace vespera {
namespace {

// "frame-000012.png": the one spelling of a frame's file name.
struct FrameName {
  explicit FrameName(std::uint64_t index) {
    std::snprintf(text, sizeof text, "frame-%06llu.png", static_cast<unsigned long long>(index));
  }
  char text[32];
};

}  // namespace

bool is_frame_name(const std::string& name) { return name.rfind("frame-", 0) == 0 && has_extension(name, ".png"); }

std::size_t frames_in(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return 0;
  std::size_t n = 0;
  while (const dirent* e = readdir(d)) n += is_frame_name(e->d_name) ? 1 : 0;
  closedir(d);
  return n;
}

FrameFiles::FrameFiles(std::string folder, int zlib_level, unsigned threads, std::optional<FrameSize> size)
    : folder_(std::move(folder)), zlib_level_(zlib_level), size_(size) {
  // Each thread draws into a frame of its own: at the largest sizes (8192x8192 is 256 MB a
  // frame) fewer threads, so that their frames take at most a gigabyte together.
  if (size_) {
    constexpr std::size_t frames_memory = std::size_t{1} << 30;
    const std::size_t frame = static_cast<std::size_t>(size_->width) * static_cast<std::size_t>(size_->height) * 4;
    threads = std::min(threads, static_cast<unsigned>(std::max<std::size_t>(frames_memory / frame, 1)));
  }
  threads = std::max(threads, 1u);
  // Every thread busy with one run and one more waiting for each, and the open run: the
  // show runs ahead of the encoders by that much at most, in memory fixed at the start.
  runs_.resize(2 * threads + 1);
  for (Run& run : runs_) free_.push_back(&run);
  queue_.resize(runs_.size());
  beyond_.reserve(2 * runs_.size());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

FrameFiles::~FrameFiles() {
  {
    std::unique_lock lock(mutex_);
    // After a frame's own fault the frames before it are still written, so that the
    // folder ends at the frame that failed; the others stop at once.
    if (failed_) run_free_.wait(lock, [this] { return queued_ == 0 && busy_ == 0; });
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
  if (!finished_) remove_beyond_gap();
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
    if (!started_) prefix_ = index;
    started_ = true;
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
  if (!failed_) {
    finished_ = true;
    return Failure();
  }
  lock.unlock();
  remove_beyond_gap();
  return first_fault();
}

void FrameFiles::note_written(std::uint64_t first, std::uint64_t written) {
  if (written == 0) return;
  // Joined to a range it follows or precedes: one range for each gap, and there are no
  // more gaps than runs in flight and runs given up, which the room was made for.
  Written* range = nullptr;
  for (Written& w : beyond_) {
    if (w.first + w.count == first) {
      w.count += written;
      range = &w;
      break;
    }
  }
  if (range == nullptr) {
    if (beyond_.size() == beyond_.capacity()) return;
    beyond_.push_back({first, written});
    range = &beyond_.back();
  }
  for (std::size_t i = 0; i < beyond_.size(); ++i) {
    if (beyond_[i].first != range->first + range->count) continue;
    range->count += beyond_[i].count;
    beyond_[i] = beyond_.back();
    beyond_.pop_back();
    break;
  }
  // The written frames that follow on from the complete ones are complete too.
  for (std::size_t i = 0; i < beyond_.size(); ++i) {
    if (beyond_[i].first != prefix_) continue;
    prefix_ += beyond_[i].count;
    beyond_[i] = beyond_.back();
    beyond_.pop_back();
    break;
  }
}

void FrameFiles::remove_beyond_gap() {
  const std::lock_guard lock(mutex_);
  for (const Written& w : beyond_) {
    for (std::uint64_t i = w.first; i < w.first + w.count; ++i) unlink((folder_ + "/" + FrameName(i).text).c_str());
  }
  beyond_.clear();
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
      // The run stops at the first fault: nothing after it is written, but every frame
      // before it is, so that the folder ends without a gap at the frame that failed.
      skip = failed_ && run->first > failed_index_;
    }
    Failure f;
    std::uint64_t written = 0;
    if (!skip) {
      f = write_run(*run, picture ? &*picture : nullptr, written);
      ++encoded_;
    }
    {
      const std::lock_guard lock(mutex_);
      --busy_;
      note_written(run->first, written);
      // Of the faults of frames written at once, the earliest frame's is the report.
      if (f && (!failed_ || run->first + written < failed_index_)) {
        failed_ = true;
        failed_index_ = run->first + written;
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

Failure FrameFiles::write_run(Run& run, FramePicture* picture, std::uint64_t& written) const {
  for (std::uint64_t i = 0; i < run.count; ++i) {
    if (ending_signal_received()) return Failure("stopped by a signal");
    if (stopping_) return Failure("stopped");
    const FrameName name(run.first + i);
    const std::string path = folder_ + "/" + name.text;
    Checked<OutputTarget> target = find_output_in_folder(folder_, name.text);
    if (!target.ok()) return write_fault(path, "--frames", target.failure().why());
    if (i == 0 && !encode(run, picture)) return write_fault(path, "--frames", "the picture could not be encoded");
    target.value().option = "--frames";
    OutputFile out(target.value());
    Failure f = out.open();
    if (!f) f = out.write(run.png.data(), run.png.size());
    if (!f) f = out.finish();
    if (f) return f;
    ++written;
    bytes_ += run.png.size();
  }
  return Failure();
}

}  // namespace vespera
