#include "render/video.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "render/audio_file.hpp"
#include "render/stop_signals.hpp"
#include "screen/raster.hpp"

extern char** environ;

namespace vespera {
namespace {

constexpr int canvas_w = text_raster_width, canvas_h = text_raster_height;  // graphics doubled, text as it is

// Runs argv without a shell; with stdin_pipe, returns the write end of its input.
pid_t spawn(const std::vector<std::string>& argv, int* stdin_pipe) {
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
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (stdin_pipe != nullptr) {
    close(fds[0]);
    if (pid < 0) {
      close(fds[1]);
    } else {
      // Not blocking, so that a stop signal is seen while ffmpeg is slow to read.
      fcntl(fds[1], F_SETFL, O_NONBLOCK);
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
    case VideoFormat::gif: return "gif";
  }
  return "mp4";
}

}  // namespace

bool video_format_of(const std::string& path, VideoFormat& format) {
  if (has_extension(path, ".mp4")) {
    format = VideoFormat::mp4;
  } else if (has_extension(path, ".webm")) {
    format = VideoFormat::webm;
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

VideoWriter::VideoWriter(const OutputTarget& target, VideoFormat format, int fps)
    : target_(target), format_(format), fps_(fps), video_only_(target), sound_(target), joined_(target) {}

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

Failure VideoWriter::start() {
  // The temporaries ffmpeg writes by name, made first so that they are ours to remove.
  if (Failure f = video_only_.open()) return f;
  if (Failure f = video_only_.close()) return f;
  // Sharp scaling: nearest neighbour to a whole multiple, then smooth to 4:3.
  const std::string scale = format_ == VideoFormat::gif
                                ? "scale=iw*2:ih*2:flags=neighbor,scale=640:480:flags=area,split[a][b];"
                                  "[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none"
                                : "scale=iw*3:ih*3:flags=neighbor,scale=1280:960:flags=bilinear";
  const std::string size = std::to_string(canvas_w) + "x" + std::to_string(canvas_h);
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel",          "error", "-y",
                                   "-f",     "rawvideo",     "-pix_fmt",           "rgb24", "-s",
                                   size,     "-r",           std::to_string(fps_), "-i",    "-",
                                   "-vf",    scale,          "-threads",           "2",     "-filter_threads",
                                   "2"};
  if (format_ == VideoFormat::mp4) {
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"});
  } else if (format_ == VideoFormat::webm) {
    argv.insert(argv.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "good", "-cpu-used", "5",
                             "-pix_fmt", "yuv420p"});
  }
  argv.insert(argv.end(),
              {"-fflags", "+bitexact", "-flags:v", "+bitexact", "-f", container(format_), video_only_.temp_path()});
  pid_ = spawn(argv, &pipe_);
  if (pid_ < 0) return fault("could not run ffmpeg");
  frame_.resize(canvas_w * canvas_h * 3);
  argb_.resize(canvas_w * canvas_h);
  return Failure();
}

Failure VideoWriter::add_frame(const ScreenState& s) {
  if (pipe_ < 0) return fault("ffmpeg is not running");
  if (s.mode == Mode::graphics) {
    graphics_to_argb(s, argb_.data(), canvas_w);
    // Doubled in place, from the bottom right so nothing is overwritten before use.
    for (int y = canvas_h - 1; y >= 0; --y)
      for (int x = canvas_w - 1; x >= 0; --x) argb_[y * canvas_w + x] = argb_[(y / 2) * canvas_w + x / 2];
  } else {
    text_to_argb(s, argb_.data(), canvas_w);
  }
  for (std::size_t i = 0; i < argb_.size(); ++i) {
    frame_[3 * i] = static_cast<std::uint8_t>(argb_[i] >> 16);
    frame_[3 * i + 1] = static_cast<std::uint8_t>(argb_[i] >> 8);
    frame_[3 * i + 2] = static_cast<std::uint8_t>(argb_[i]);
  }
  std::size_t done = 0;
  while (done < frame_.size()) {
    if (stop_requested()) return fault("stopped by a signal");
    const ssize_t n = write(pipe_, frame_.data() + done, frame_.size() - done);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd ready{pipe_, POLLOUT, 0};
      poll(&ready, 1, 100);
      continue;
    }
    if (n <= 0) return fault("ffmpeg stopped taking frames");
    done += static_cast<std::size_t>(n);
  }
  return Failure();
}

Failure VideoWriter::finish(const std::vector<std::int16_t>& samples, int sample_rate) {
  if (pipe_ >= 0) close(std::exchange(pipe_, -1));
  const bool encoded = pid_ > 0 && wait_ok(pid_);
  pid_ = -1;
  if (!encoded) return fault("ffmpeg could not encode the video");
  if (format_ == VideoFormat::gif) return video_only_.finish();
  Checked<std::string> wav = encode_audio(AudioFormat::wav, samples, sample_rate);
  if (!wav.ok()) return fault(wav.failure().why());
  if (Failure f = sound_.open()) return f;
  if (Failure f = sound_.write(wav.value().data(), wav.value().size())) return f;
  if (Failure f = sound_.close()) return f;
  if (Failure f = joined_.open()) return f;
  if (Failure f = joined_.close()) return f;
  std::vector<std::string> argv = {"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-i",
                                   video_only_.temp_path(),
                                   "-i",
                                   sound_.temp_path(),
                                   "-map",
                                   "0:v",
                                   "-map",
                                   "1:a",
                                   "-c:v",
                                   "copy",
                                   "-c:a",
                                   format_ == VideoFormat::mp4 ? "aac" : "libopus",
                                   "-b:a",
                                   "128k",
                                   "-fflags",
                                   "+bitexact",
                                   "-flags:a",
                                   "+bitexact",
                                   "-f",
                                   container(format_),
                                   joined_.temp_path()};
  pid_ = spawn(argv, nullptr);
  const bool joined = pid_ > 0 && wait_ok(pid_);
  pid_ = -1;
  if (!joined) return fault("ffmpeg could not join the video and the sound");
  return joined_.finish();
}

}  // namespace vespera
