#include "render/video.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "render/audio_file.hpp"
#include "render/gif_writer.hpp"
#include "render/stop_signals.hpp"
#include "screen/raster.hpp"

extern char** environ;

namespace vespera {
namespace {

// The lossless master: graphics pixels as 2x2 blocks, text screens at their raster.
constexpr int master_w = text_raster_width, master_h = text_raster_height;

// Runs argv without a shell, its standard error into `errors`; with stdin_pipe, returns
// the write end of its input.
pid_t spawn(const std::vector<std::string>& argv, int errors, int* stdin_pipe) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (stdin_pipe != nullptr) {
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Its messages are kept for the one line a failure is told in, never shown as they come.
  if (errors >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (stdin_pipe != nullptr) {
    close(fds[0]);
    if (pid < 0) {
      close(fds[1]);
    } else {
      // A frame is megabytes: the largest pipe an unprivileged process may ask for
      // takes far fewer trips between the two programs than the 64 KB default.
      fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
      *stdin_pipe = fds[1];
    }
  }
  return pid;
}

void nap() {
  const timespec ten_ms{0, 10'000'000};
  nanosleep(&ten_ms, nullptr);
}

// Waits for ffmpeg to end: true when it succeeded. A stop signal kills it at once.
bool wait_ok(pid_t pid) {
  int status = 0;
  for (;;) {
    if (stop_requested()) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (got < 0 && errno != EINTR) return false;
    nap();
  }
}

const char* container(VideoFormat f) {
  switch (f) {
    case VideoFormat::mp4: return "mp4";
    case VideoFormat::webm: return "webm";
    case VideoFormat::mkv: return "matroska";
    case VideoFormat::gif: return "gif";
  }
  return "mp4";
}

// BT.709 with the limited range video players assume, in 16-bit fixed point: the
// luma of one pixel, the chroma of a sum of four.
constexpr std::int32_t fixed(double c) { return static_cast<std::int32_t>(c * 65536 + (c < 0 ? -0.5 : 0.5)); }
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr double luma_scale = 219.0 / 255, chroma_scale = 224.0 / 255;
constexpr std::int32_t y_r = fixed(luma_scale * kr), y_g = fixed(luma_scale * kg), y_b = fixed(luma_scale * kb);
constexpr double cb_scale = chroma_scale / (2 * (1 - kb)), cr_scale = chroma_scale / (2 * (1 - kr));
constexpr std::int32_t cb_r = fixed(-cb_scale * kr), cb_g = fixed(-cb_scale * kg), cb_b = fixed(cb_scale * (1 - kb));
constexpr std::int32_t cr_r = fixed(cr_scale * (1 - kr)), cr_g = fixed(-cr_scale * kg), cr_b = fixed(-cr_scale * kb);

inline std::uint8_t luma(std::uint32_t p) {
  const std::int32_t r = static_cast<std::int32_t>(p >> 16 & 0xFF), g = static_cast<std::int32_t>(p >> 8 & 0xFF),
                     b = static_cast<std::int32_t>(p & 0xFF);
  return static_cast<std::uint8_t>((y_r * r + y_g * g + y_b * b + (16 << 16) + (1 << 15)) >> 16);
}

inline std::uint8_t chroma(std::int32_t r4, std::int32_t g4, std::int32_t b4, std::int32_t cr, std::int32_t cg,
                           std::int32_t cb) {
  return static_cast<std::uint8_t>((cr * r4 + cg * g4 + cb * b4 + (128 << 18) + (1 << 17)) >> 18);
}

}  // namespace

// A child's standard error through a pipe, read on a thread of its own as it comes (the
// child never waits on a full pipe, whatever it says) and kept in its last 16 KB. A pipe,
// not a file: neither a full disk nor a limit on the size of files keeps the words out.
FfmpegMessages::~FfmpegMessages() { (void)said(); }

int FfmpegMessages::open() {
  (void)said();
  text_.clear();
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  read_ = fds[0];
  write_ = fds[1];
  // The stop signals are the show's thread's to take, to end its waits: the reader starts
  // with every signal blocked.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  reader_ = std::thread([this] {
    constexpr std::size_t keep = 16384;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(read_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text_.append(buffer, static_cast<std::size_t>(n));
      if (text_.size() > 2 * keep) text_.erase(0, text_.size() - keep);
    }
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return write_;
}

void FfmpegMessages::spawned() {
  if (write_ >= 0) close(std::exchange(write_, -1));
}

const std::string& FfmpegMessages::said() {
  spawned();
  if (reader_.joinable()) reader_.join();
  if (read_ >= 0) close(std::exchange(read_, -1));
  return text_;
}

bool video_format_of(const std::string& path, VideoFormat& format) {
  if (has_extension(path, ".mp4")) {
    format = VideoFormat::mp4;
  } else if (has_extension(path, ".webm")) {
    format = VideoFormat::webm;
  } else if (has_extension(path, ".mkv")) {
    format = VideoFormat::mkv;
  } else if (has_extension(path, ".gif")) {
    format = VideoFormat::gif;
  } else {
    return false;
  }
  return true;
}

bool have_ffmpeg() {
  // The folders posix_spawnp searches: PATH, or the system's default path without one.
  std::string dirs;
  if (const char* path = std::getenv("PATH")) {
    dirs = path;
  } else {
    dirs.resize(confstr(_CS_PATH, nullptr, 0));
    if (!dirs.empty()) confstr(_CS_PATH, dirs.data(), dirs.size());
    dirs = dirs.c_str();
  }
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/ffmpeg";
    // A folder named ffmpeg is searchable, not runnable: only a file counts.
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

FrameSize default_frame_size(VideoFormat format) {
  switch (format) {
    case VideoFormat::gif: return {640, 480, Scaling::nearest};
    case VideoFormat::mkv: return {master_w, master_h, Scaling::nearest};
    default: return {1440, 1080, Scaling::sharp};
  }
}

int video_sample_rate(VideoFormat format, int fps) {
  return format == VideoFormat::gif ? std::min(fps, largest_gif_fps) : fps;
}

VideoWriter::VideoWriter(const OutputTarget& target, VideoFormat format, int fps, const FrameSize& size)
    : target_(target),
      format_(format),
      fps_(fps),
      picture_(format == VideoFormat::mkv
                   ? FramePicture(master_w, master_h, {0, 0, master_w, master_h}, Scaling::nearest)
                   : FramePicture(size)),
      video_only_(target),
      sound_(target),
      joined_(target) {}

VideoWriter::~VideoWriter() { stop_ffmpeg(); }

void VideoWriter::stop_ffmpeg() {
  if (pipe_ >= 0) close(std::exchange(pipe_, -1));
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
}

Failure VideoWriter::fault(const std::string& why) const {
  return Failure("cannot make the video " + quote_if_needed(target_.name) + ": " + why);
}

Failure VideoWriter::ffmpeg_outcome(bool succeeded, const std::string& why) {
  const std::string& said = messages_.said();
  // A file system that is full, or will not take a file this large, is told as for any
  // file we write: under the user's name for it, not ffmpeg's temporary one. ffmpeg's
  // reasons are the C library's own texts.
  for (const int e : {ENOSPC, EDQUOT, EFBIG}) {
    const char* text = std::strerror(e);
    if (said.find(text) != std::string::npos) return joined_.fault(text);
  }
  // ffmpeg 5 ends with status 0 when the last writes of its file fail, the file cut short.
  const bool cut_short =
      said.find("Error writing trailer") != std::string::npos || said.find("Error closing file") != std::string::npos;
  if (succeeded && !cut_short) return Failure();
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
  return fault(last.empty() ? why : why + " (ffmpeg: " + last + ")");
}

Failure VideoWriter::start() {
  const int w = picture_.width(), h = picture_.height();
  if (format_ == VideoFormat::gif) {
    gif_ = std::make_unique<GifWriter>(video_only_, w, h);
    if (Failure f = video_only_.open()) return f;
    return gif_->start();
  }
  // The temporaries ffmpeg writes by name, made first so that they are ours to remove.
  if (Failure f = video_only_.open()) return f;
  if (Failure f = video_only_.close()) return f;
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
  argv.insert(argv.end(),
              {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", container(format_), video_only_.temp_path()});
  pid_ = spawn(argv, messages_.open(), &pipe_);
  messages_.spawned();
  if (pid_ < 0) return fault("could not run ffmpeg");
  frame_bytes_ = master ? static_cast<std::size_t>(w) * h * 4 : static_cast<std::size_t>(w) * h * 3 / 2;
  // Frames are handed to the pipe by reference (vmsplice): a buffer may change only once
  // ffmpeg has read it all, which is certain when the frames sent after it fill the pipe.
  const long capacity = fcntl(pipe_, F_GETPIPE_SZ);
  const std::size_t count =
      capacity > 0 ? 2 + (static_cast<std::size_t>(capacity) + frame_bytes_ - 1) / frame_bytes_ : 0;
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
  return Failure();
}

namespace {

// The smallest rectangle holding both.
Rect joined(const Rect& a, const Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void VideoWriter::fill(std::uint8_t* frame, const Rect& stale) {
  if (stale.w <= 0 || stale.h <= 0) return;
  if (format_ != VideoFormat::mkv) return to_yuv(frame, stale);
  // xRGB words in memory order are ffmpeg's bgr0: copied as they are.
  const int w = picture_.width();
  for (int y = stale.y; y < stale.y + stale.h; ++y) {
    const std::size_t at = (static_cast<std::size_t>(y) * w + stale.x) * 4;
    std::memcpy(frame + at, reinterpret_cast<const std::uint8_t*>(picture_.pixels()) + at,
                static_cast<std::size_t>(stale.w) * 4);
  }
}

void VideoWriter::to_yuv(std::uint8_t* frame, const Rect& changed) {
  const int w = picture_.width(), h = picture_.height();
  const std::uint32_t* pixels = picture_.pixels();
  std::uint8_t* luma_plane = frame;
  std::uint8_t* cb_plane = luma_plane + static_cast<std::size_t>(w) * h;
  std::uint8_t* cr_plane = cb_plane + static_cast<std::size_t>(w / 2) * (h / 2);
  // Whole 2x2 blocks, which share their chroma.
  const int x0 = changed.x & ~1, y0 = changed.y & ~1;
  const int x1 = std::min(w, (changed.x + changed.w + 1) & ~1), y1 = std::min(h, (changed.y + changed.h + 1) & ~1);
  for (int y = y0; y < y1; y += 2) {
    const std::uint32_t* upper = pixels + static_cast<std::ptrdiff_t>(y) * w;
    const std::uint32_t* lower = upper + w;
    std::uint8_t* luma_upper = luma_plane + static_cast<std::ptrdiff_t>(y) * w;
    std::uint8_t* luma_lower = luma_upper + w;
    std::uint8_t* cb = cb_plane + static_cast<std::ptrdiff_t>(y / 2) * (w / 2);
    std::uint8_t* cr = cr_plane + static_cast<std::ptrdiff_t>(y / 2) * (w / 2);
    for (int x = x0; x < x1; x += 2) {
      const std::uint32_t a = upper[x], b = upper[x + 1], c = lower[x], d = lower[x + 1];
      luma_upper[x] = luma(a);
      luma_upper[x + 1] = luma(b);
      luma_lower[x] = luma(c);
      luma_lower[x + 1] = luma(d);
      const auto red =
          static_cast<std::int32_t>((a >> 16 & 0xFF) + (b >> 16 & 0xFF) + (c >> 16 & 0xFF) + (d >> 16 & 0xFF));
      const auto green =
          static_cast<std::int32_t>((a >> 8 & 0xFF) + (b >> 8 & 0xFF) + (c >> 8 & 0xFF) + (d >> 8 & 0xFF));
      const auto blue = static_cast<std::int32_t>((a & 0xFF) + (b & 0xFF) + (c & 0xFF) + (d & 0xFF));
      cb[x / 2] = chroma(red, green, blue, cb_r, cb_g, cb_b);
      cr[x / 2] = chroma(red, green, blue, cr_r, cr_g, cr_b);
    }
  }
}

Failure VideoWriter::send(const std::uint8_t* bytes, std::size_t size) {
  // Blocking writes of the whole frame: the stop signals come without SA_RESTART, so a
  // write that waits for ffmpeg returns early when one arrives.
  std::size_t done = 0;
  while (done < size) {
    if (stop_requested()) return fault("stopped by a signal");
    ssize_t n = 0;
    if (by_reference_) {
      iovec part{const_cast<std::uint8_t*>(bytes + done), size - done};
      n = vmsplice(pipe_, &part, 1, 0);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        by_reference_ = false;  // not a pipe after all: copies from here on, one buffer at a time
        continue;
      }
    } else {
      n = write(pipe_, bytes + done, size - done);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // ffmpeg has ended, or is ending: its own words say why.
      close(std::exchange(pipe_, -1));
      if (pid_ > 0) (void)wait_ok(std::exchange(pid_, -1));
      return ffmpeg_outcome(false, "ffmpeg stopped taking frames");
    }
    done += static_cast<std::size_t>(n);
  }
  return Failure();
}

Failure VideoWriter::add_frame(const ScreenState& s, ClockUnits at) {
  const Rect changed = picture_.draw(s);
  if (gif_) return gif_->add_frame(picture_.pixels(), changed, at);
  if (pipe_ < 0) return fault("ffmpeg is not running");
  for (Rect& stale : stale_) stale = joined(stale, changed);
  const std::size_t now = by_reference_ ? next_ : 0;
  next_ = (next_ + 1) % frames_.size();
  fill(frames_[now], stale_[now]);
  stale_[now] = {};
  return send(frames_[now], frame_bytes_);
}

Failure VideoWriter::finish(const std::vector<std::int16_t>& samples, int sample_rate, ClockUnits end) {
  if (gif_) {
    if (Failure f = gif_->finish(end)) return f;
    return video_only_.finish();
  }
  if (pipe_ >= 0) close(std::exchange(pipe_, -1));
  const bool encoded = pid_ > 0 && wait_ok(pid_);
  pid_ = -1;
  if (Failure f = ffmpeg_outcome(encoded, "ffmpeg could not encode the video")) return f;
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
  pid_ = spawn(argv, messages_.open(), nullptr);
  messages_.spawned();
  const bool joined = pid_ > 0 && wait_ok(pid_);
  pid_ = -1;
  if (Failure f = ffmpeg_outcome(joined, "ffmpeg could not join the video and the sound")) return f;
  return joined_.finish();
}

}  // namespace vespera
