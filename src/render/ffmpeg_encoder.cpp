#include "render/ffmpeg_encoder.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/ending_signals.hpp"
#include "platform/os_files.hpp"
#include "render/audio_file.hpp"
#include "render/bt709.hpp"

namespace vespera {
namespace {

const char* container(VideoFormat f) {
  switch (f) {
    case VideoFormat::mp4: return "mp4";
    case VideoFormat::webm: return "webm";
    case VideoFormat::mkv: return "matroska";
    case VideoFormat::gif: return "gif";
  }
  return "mp4";
}

}  // namespace

FfmpegPictures::FfmpegPictures(VideoFormat format, int fps, int width, int height)
    : format_(format), fps_(fps), width_(width), height_(height), ffmpeg_(ending_signal_received) {}

bool FfmpegPictures::start(const std::string& path) {
  const int w = width_, h = height_;
  const bool master = format_ == VideoFormat::mkv;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", master ? "bgr0" : "yuv420p", "-s", size, "-r", std::to_string(fps_),
                                   "-thread_queue_size", "8", "-i", "-",
                                   // A second input, unused, makes ffmpeg read each input in a thread of its own: the
                                   // pipe is drained while a frame is encoded, not only between frames.
                                   "-f", "lavfi", "-i", "anullsrc=d=0.01", "-map", "0:v"};
  if (master) {
    // Pixels 5:6 as wide as tall make 640x400 the 4:3 picture the show was seen as.
    argv.insert(argv.end(), {"-vf", "setsar=5/6", "-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16",
                             "-slicecrc", "1", "-threads", "8"});
  } else {
    // The frames are already 4:2:0 in BT.709's limited range: tagged as such, so that
    // every player turns them back into the same colours.
    // The fastest settings that keep the pictures clean (chosen by measuring): the show is
    // large flat areas, which x264's superfast and VP9's realtime mode keep sharp.
    if (format_ == VideoFormat::mp4) {
      argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-threads", "8"});
    } else {
      argv.insert(argv.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "realtime", "-cpu-used",
                               "8", "-row-mt", "1", "-tile-columns", "2", "-threads", "8"});
    }
    argv.insert(argv.end(), {"-pix_fmt", "yuv420p", "-color_range", "tv", "-colorspace", "bt709", "-color_primaries",
                             "bt709", "-color_trc", "bt709"});
  }
  argv.insert(argv.end(), {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", container(format_), path});
  if (!ffmpeg_.start(argv, true)) return false;
  frame_bytes_ = master ? static_cast<std::size_t>(w) * h * 4 : static_cast<std::size_t>(w) * h * 3 / 2;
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
  if (format_ != VideoFormat::mkv) return bt709_420(pixels, width_, height_, stale, frame);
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
  return ffmpeg_.send(frames_[now], frame_bytes_, by_reference_);
}

ChildEnd FfmpegPictures::finish() { return ffmpeg_.wait(); }

FfmpegEncoder::FfmpegEncoder(const OutputTarget& target, VideoFormat format, int fps, int width, int height)
    : target_(target),
      format_(format),
      video_only_(target),
      sound_(target),
      joined_(target),
      pictures_(format, fps, width, height),
      joining_(ending_signal_received) {}

FfmpegEncoder::~FfmpegEncoder() {
  // ffmpeg goes before the files it writes are removed.
  pictures_.stop();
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
  for (const std::string* temp : {&video_only_.temp_path(), &sound_.temp_path(), &joined_.temp_path()}) {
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
  if (Failure f = video_only_.open()) return f;
  if (Failure f = video_only_.close()) return f;
  running_ = pictures_.start(video_only_.temp_path());
  if (!running_) return fault("could not run ffmpeg");
  return Failure();
}

Failure FfmpegEncoder::add_frame(const std::uint32_t* pixels, const Rect& changed, ClockUnits) {
  if (!running_) return fault("ffmpeg is not running");
  switch (pictures_.add_frame(pixels, changed)) {
    case ChildProcess::Sent::all: return Failure();
    case ChildProcess::Sent::given_up: return fault("stopped by a signal");
    case ChildProcess::Sent::closed: break;
  }
  // ffmpeg has ended, or is ending: its own words say why.
  running_ = false;
  ChildEnd end = pictures_.finish();
  end.exited = false;  // not every frame taken: a failure, whatever its status
  return outcome(end, pictures_.said(), "ffmpeg stopped taking frames");
}

Failure FfmpegEncoder::finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits) {
  running_ = false;
  const ChildEnd encoded = pictures_.finish();
  if (Failure f = outcome(encoded, pictures_.said(), "ffmpeg could not encode the video")) return f;
  Checked<std::string> wav = encode_audio(AudioFormat::wav, samples, sample_rate);
  if (!wav.ok()) return fault(wav.failure().why());
  if (Failure f = sound_.open()) return f;
  if (Failure f = sound_.write(wav.value().data(), wav.value().size())) return f;
  if (Failure f = sound_.close()) return f;
  if (Failure f = joined_.open()) return f;
  if (Failure f = joined_.close()) return f;
  const char* codec = format_ == VideoFormat::mp4 ? "aac" : format_ == VideoFormat::webm ? "libopus" : "flac";
  std::vector<std::string> argv = {"ffmpeg",   "-hide_banner",
                                   "-nostdin", "-loglevel",
                                   "error",    "-y",
                                   "-i",       video_only_.temp_path(),
                                   "-i",       sound_.temp_path(),
                                   "-map",     "0:v",
                                   "-map",     "1:a",
                                   "-c:v",     "copy",
                                   "-c:a",     codec};
  if (format_ != VideoFormat::mkv) argv.insert(argv.end(), {"-b:a", "128k"});
  if (format_ == VideoFormat::mp4) {
    // ffmpeg's AAC encoder shapes its noise in time (TNS) and fills bands with noise
    // (PNS): on the speaker's square waves both throw spikes up to 6 dB above the sound.
    argv.insert(argv.end(), {"-aac_tns", "0", "-aac_pns", "0", "-movflags", "+faststart"});
  }
  argv.insert(argv.end(),
              {"-fflags", "+bitexact", "-flags:a", "+bitexact", "-f", container(format_), joined_.temp_path()});
  (void)joining_.start(argv, false);
  const ChildEnd joined = joining_.wait();
  if (Failure f = outcome(joined, joining_.said(), "ffmpeg could not join the video and the sound")) return f;
  return joined_.finish();
}

}  // namespace vespera
