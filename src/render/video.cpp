#include "render/video.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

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
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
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
      *stdin_pipe = fds[1];
    }
  }
  return pid;
}

bool wait_ok(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/ffmpeg";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

VideoWriter::VideoWriter(std::string path, VideoFormat format, int fps)
    : path_(std::move(path)), format_(format), fps_(fps), video_only_(path_ + ".video") {}

VideoWriter::~VideoWriter() {
  if (pipe_ >= 0) close(pipe_);
  if (pid_ > 0) wait_ok(pid_);
}

std::string VideoWriter::start() {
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
  if (pid_ < 0) return "could not run ffmpeg";
  frame_.resize(canvas_w * canvas_h * 3);
  argb_.resize(canvas_w * canvas_h);
  return {};
}

bool VideoWriter::add_frame(const ScreenState& s) {
  if (pipe_ < 0) return false;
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
    const ssize_t n = write(pipe_, frame_.data() + done, frame_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string VideoWriter::finish(const std::string& wav_path) {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  const bool encoded = pid_ > 0 && wait_ok(pid_);
  pid_ = -1;
  if (!encoded) return "ffmpeg could not encode the video";
  if (format_ == VideoFormat::gif) {
    if (std::rename(video_only_.temp_path().c_str(), path_.c_str()) != 0) return std::strerror(errno);
    return {};
  }
  OutputFile out(path_);
  std::vector<std::string> argv = {"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-i",
                                   video_only_.temp_path(),
                                   "-i",
                                   wav_path,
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
                                   out.temp_path()};
  const pid_t mux = spawn(argv, nullptr);
  if (mux < 0 || !wait_ok(mux)) return "ffmpeg could not join the video and the sound";
  if (!out.commit()) return std::strerror(errno);
  return {};
}

}  // namespace vespera
