#include "render/ffmpeg_encoder.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/ending_signals.hpp"
#include "platform/os_files.hpp"
#include "render/audio_file.hpp"
#include "render/bt709.hpp"
#include "render/video_encoding.hpp"

namespace vespera {
namespace {

// A name in ffmpeg's list of files to join, quoted as the list wants it.
std::string list_entry(const std::string& path) {
  std::string quoted = "file '";
  for (const char c : path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'\n";
}

// ffmpeg takes each frame into a buffer of its own, freed once encoded. glibc's allocator
// hands blocks of megabytes back to the system as they are freed (from the encoder
// threads' arenas too), so every frame's pages were faulted in anew: half of ffmpeg's
// system time. Kept for the next frame instead, up to frames of the largest size allowed
// (mallopt's settings, read at start; other C libraries ignore them).
const std::vector<std::string> frames_memory_kept = {"MALLOC_MMAP_THRESHOLD_=268435456",
                                                     "MALLOC_TRIM_THRESHOLD_=1073741824"};

}  // namespace

FfmpegPictures::FfmpegPictures(VideoFormat format, VideoQuality quality, int fps, int width, int height, int threads)
    : format_(format),
      quality_(quality),
      fps_(fps),
      width_(width),
      height_(height),
      threads_(threads),
      ffmpeg_(ending_signal_received) {}

bool FfmpegPictures::start(const std::string& path) {
  const int w = width_, h = height_;
  const PictureEncoding encoding = picture_encoding(format_, quality_, threads_);
  sent_as_ = encoding.sent;
  const char* sent = sent_as_ == FramesSent::yuv420 ? "yuv420p" : sent_as_ == FramesSent::yuv444 ? "yuv444p" : "bgr0";
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", sent, "-s", size, "-r", std::to_string(fps_), "-thread_queue_size", "8",
                                   "-i", "-",
                                   // A second input, unused, makes ffmpeg read each input in a thread of its own: the
                                   // pipe is drained while a frame is encoded, not only between frames.
                                   "-f", "lavfi", "-i", "anullsrc=d=0.01", "-map", "0:v"};
  argv.insert(argv.end(), encoding.arguments.begin(), encoding.arguments.end());
  argv.insert(argv.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", container_name(format_), path});
  if (!ffmpeg_.start(argv, true, frames_memory_kept)) return false;
  frame_bytes_ = sent_frame_bytes(sent_as_, w, h);
  // Frames are handed to the pipe by reference: a buffer may change only once ffmpeg has
  // read it all, which is certain when the frames sent after it fill the pipe.
  const std::size_t capacity = ffmpeg_.input_capacity();
  const std::size_t count = capacity > 0 ? 2 + (capacity + frame_bytes_ - 1) / frame_bytes_ : 0;
  by_reference_ = count > 0 && count <= 8;
  const std::size_t buffers = by_reference_ ? count : 1;
  constexpr std::size_t page = 4096;
  const std::size_t stride = (frame_bytes_ + page - 1) / page * page;
  memory_.assign(stride * buffers + page, 0);
  auto* base =
      reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(memory_.data()) + page - 1) / page * page);
  frames_.clear();
  for (std::size_t i = 0; i < buffers; ++i) frames_.push_back(base + i * stride);
  stale_.assign(buffers, Rect{0, 0, w, h});
  next_ = 0;
  return true;
}

void FfmpegPictures::fill(std::uint8_t* frame, const std::uint32_t* pixels, const Rect& stale) const {
  if (stale.empty()) return;
  if (sent_as_ == FramesSent::yuv420) return bt709_420(pixels, width_, height_, stale, frame);
  if (sent_as_ == FramesSent::yuv444) return bt709_444(pixels, width_, height_, stale, frame);
  // xRGB words in memory order are ffmpeg's bgr0: copied as they are.
  for (int y = stale.y; y < stale.y + stale.h; ++y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width_ + stale.x) * 4;
    std::memcpy(frame + at, reinterpret_cast<const std::uint8_t*>(pixels) + at, static_cast<std::size_t>(stale.w) * 4);
  }
}

ChildProcess::Sent FfmpegPictures::add_frame(const std::uint32_t* pixels, const Rect& changed) {
  for (Rect& stale : stale_) stale = bounding(stale, changed);
  const std::size_t now = by_reference_ ? next_ : 0;
  next_ = (next_ + 1) % frames_.size();
  fill(frames_[now], pixels, stale_[now]);
  stale_[now] = {};
  ++sent_;
  return ffmpeg_.send(frames_[now], frame_bytes_, by_reference_);
}

ChildEnd FfmpegPictures::finish() {
  const ChildEnd end = ffmpeg_.wait();
  // ffmpeg has read every frame, or will read none: the pages it was handed are free.
  memory_ = {};
  frames_.clear();
  return end;
}

FfmpegEncoder::FfmpegEncoder(const OutputTarget& target, VideoFormat format, VideoQuality quality, int fps, int width,
                             int height, int parts, int threads)
    : target_(target),
      format_(format),
      part_ended_(std::make_unique<bool[]>(static_cast<std::size_t>(parts))),
      part_outcomes_(static_cast<std::size_t>(parts)),
      part_list_(target),
      metadata_(target),
      sound_(target),
      encoded_sound_(target),
      joined_(target),
      sounding_(ending_signal_received),
      joining_(ending_signal_received) {
  for (int k = 0; k < parts; ++k) {
    part_files_.push_back(std::make_unique<OutputFile>(target));
    parts_.push_back(std::make_unique<FfmpegPictures>(format, quality, fps, width, height, threads));
  }
}

FfmpegEncoder::~FfmpegEncoder() {
  // ffmpeg goes before the files it writes are removed.
  for (auto& part : parts_) part->stop();
  sounding_.kill();
  joining_.kill();
}

Failure FfmpegEncoder::fault(const std::string& why) const {
  return Failure("cannot make the video " + quote_if_needed(target_.name) + ": " + why);
}

Failure FfmpegEncoder::outcome(const ChildEnd& end, const std::string& said, const std::string& why) {
  // A file system that is full, or will not take a file this large, is told as for any
  // file we write: under the user's name for it, not ffmpeg's temporary one. ffmpeg's
  // reasons are the C library's own texts.
  for (const int e : no_room_errors()) {
    const char* text = std::strerror(e);
    if (said.find(text) != std::string::npos) return joined_.fault(text);
  }
  if (end.over_file_size_limit) return joined_.fault(std::strerror(EFBIG));
  // ffmpeg 5 ends with status 0 when the last writes of its file fail, the file cut short.
  const bool cut_short =
      said.find("Error writing trailer") != std::string::npos || said.find("Error closing file") != std::string::npos;
  if (end.succeeded() && !cut_short) return Failure();
  // Else ffmpeg's last line, with the temporaries named as the file they become.
  std::string last = said;
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r' || last.back() == ' ')) last.pop_back();
  const std::size_t line_end = last.find_last_of("\r\n");
  if (line_end != std::string::npos) last.erase(0, line_end + 1);
  std::vector<const std::string*> temps = {&part_list_.temp_path(), &metadata_.temp_path(), &sound_.temp_path(),
                                           &encoded_sound_.temp_path(), &joined_.temp_path()};
  for (const auto& file : part_files_) temps.push_back(&file->temp_path());
  for (const std::string* temp : temps) {
    if (temp->empty()) continue;
    for (std::size_t at = last.find(*temp); at != std::string::npos; at = last.find(*temp, at + target_.name.size())) {
      last.replace(at, temp->size(), target_.name);
    }
  }
  if (!last.empty()) return fault(why + " (ffmpeg: " + last + ")");
  // Silent, but killed: by whom, as the system names it (out of memory, it is "Killed").
  if (!end.killed_by.empty()) return fault(why + " (ffmpeg ended by a signal: " + end.killed_by + ")");
  return fault(why);
}

Failure FfmpegEncoder::start() {
  // The temporaries ffmpeg writes by name, made first so that they are ours to remove.
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    if (Failure f = part_files_[k]->open()) return f;
    if (Failure f = part_files_[k]->close()) return f;
  }
  if (parts_.size() == 1) {
    if (Failure f = start_part(0)) return f;
  }
  running_ = true;
  return Failure();
}

Failure FfmpegEncoder::start_part(std::size_t k) {
  if (parts_[k]->running()) return Failure();
  if (!parts_[k]->start(part_files_[k]->temp_path())) return fault("could not run ffmpeg");
  return Failure();
}

Failure FfmpegEncoder::end_part(std::size_t k) {
  FfmpegPictures& part = *parts_[k];
  part.end_input();
  const ChildEnd encoded = part.finish();
  part_ended_[k] = true;
  part_outcomes_[k] = outcome(encoded, part.said(), "ffmpeg could not encode the video");
  return part_outcomes_[k];
}

Failure FfmpegEncoder::add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits) {
  if (!running_ || parts_.size() != 1) return fault("ffmpeg is not running");
  switch (parts_[0]->add_frame(pixels, changed)) {
    case ChildProcess::Sent::all: return Failure();
    case ChildProcess::Sent::given_up: return fault("stopped by a signal");
    case ChildProcess::Sent::closed: break;
  }
  // ffmpeg has ended, or is ending: its own words say why.
  running_ = false;
  ChildEnd end = parts_[0]->finish();
  end.exited = false;  // not every frame taken: a failure, whatever its status
  return outcome(end, parts_[0]->said(), "ffmpeg stopped taking frames");
}

Failure FfmpegEncoder::encode_sound(const std::vector<std::int16_t>& samples, int sample_rate) {
  sound_started_ = true;
  Checked<std::string> wav = encode_audio(AudioFormat::wav, samples, sample_rate);
  if (!wav.ok()) return fault(wav.failure().why());
  if (Failure f = sound_.open()) return f;
  if (Failure f = sound_.write(wav.value().data(), wav.value().size())) return f;
  if (Failure f = sound_.close()) return f;
  if (Failure f = encoded_sound_.open()) return f;
  if (Failure f = encoded_sound_.close()) return f;
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin",         "-loglevel", "error",
                                   "-y",     "-i",           sound_.temp_path(), "-map",      "0:a"};
  const std::vector<std::string> codec = sound_encoding(format_);
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.insert(argv.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact", "-f", container_name(format_),
                           encoded_sound_.temp_path()});
  (void)sounding_.start(argv, false);
  return Failure();
}

Failure FfmpegEncoder::end_parts() {
  running_ = false;
  // Every part's ffmpeg still running is told the frames have ended before any is
  // waited for: their last frames are encoded side by side.
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    if (!part_ended_[k]) parts_[k]->end_input();
  }
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    if (!part_ended_[k]) (void)end_part(k);
    if (part_outcomes_[k]) return part_outcomes_[k];
  }
  return Failure();
}

Failure FfmpegEncoder::finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits) {
  if (Failure f = end_parts()) return f;
  if (!sound_started_) {
    if (Failure f = encode_sound(samples, sample_rate)) return f;
  }
  const ChildEnd sounded = sounding_.wait();
  if (Failure f = outcome(sounded, sounding_.said(), "ffmpeg could not encode the sound")) return f;
  if (Failure f = joined_.open()) return f;
  if (Failure f = joined_.close()) return f;
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  if (parts_.size() == 1) {
    argv.insert(argv.end(), {"-i", part_files_[0]->temp_path()});
  } else {
    // The parts one after the other, each from where the one before ended: its length
    // said, whole seconds of frames, so that no file's rounding moves the next one.
    std::string list = "ffconcat version 1.0\n";
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      list += list_entry(part_files_[k]->temp_path());
      const auto fps = static_cast<std::uint64_t>(parts_[k]->fps());
      if (k + 1 < parts_.size() && parts_[k]->frames_sent() % fps == 0) {
        list += "duration " + std::to_string(parts_[k]->frames_sent() / fps) + "\n";
      }
    }
    if (Failure f = part_list_.open()) return f;
    if (Failure f = part_list_.write(list.data(), list.size())) return f;
    if (Failure f = part_list_.close()) return f;
    argv.insert(argv.end(), {"-f", "concat", "-safe", "0", "-i", part_list_.temp_path()});
  }
  // The tags and the chapters, from ffmpeg's metadata file, in every file.
  const std::string metadata = video_metadata(chapters_, end_);
  if (Failure f = metadata_.open()) return f;
  if (Failure f = metadata_.write(metadata.data(), metadata.size())) return f;
  if (Failure f = metadata_.close()) return f;
  argv.insert(argv.end(), {"-i", encoded_sound_.temp_path(), "-f", "ffmetadata", "-i", metadata_.temp_path(), "-map",
                           "0:v", "-map", "1:a", "-map_metadata", "2", "-map_chapters", "2", "-c", "copy"});
  if (format_ == VideoFormat::mp4) argv.insert(argv.end(), {"-movflags", "+faststart"});
  argv.insert(argv.end(), {"-fflags", "+bitexact", "-f", container_name(format_), joined_.temp_path()});
  (void)joining_.start(argv, false);
  const ChildEnd joined = joining_.wait();
  if (Failure f = outcome(joined, joining_.said(), "ffmpeg could not join the video and the sound")) return f;
  return joined_.finish();
}

}  // namespace vespera
