#include "render/plan.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "render/output_file.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

std::pair<std::string, std::string> split_assignment(const std::string& option, const std::string& value) {
  const auto eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
    throw UsageError{option + " wants WHAT=VALUE, not '" + value + "'"};
  }
  return {value.substr(0, eq), value.substr(eq + 1)};
}

bool is_scene(const std::string& name) {
  for (const Scene& s : scene_list) {
    if (name == s.name) return true;
  }
  return false;
}

void require_writable(const std::string& option, const std::string& path) {
  if (const std::string why = check_writable(path); !why.empty()) {
    throw UsageError{"cannot write " + path + " (" + option + "): " + why};
  }
}

}  // namespace

Plan check(const Options& o) {
  Plan plan;
  for (const std::string& s : o.shots) {
    auto [what, file] = split_assignment("--shot", s);
    Shot shot;
    shot.file = file;
    if (const auto n = poll_number(what)) {
      if (*n == 0) throw UsageError{"--shot " + s + ": poll numbers count from 1"};
      shot.poll = *n;
    } else if (is_scene(what) || what == "end") {
      shot.scene = what;
    } else {
      throw UsageError{"--shot " + s + ": unknown scene '" + what + "'"};
    }
    require_writable("--shot", file);
    plan.shots.push_back(shot);
  }
  for (const std::string& s : o.keys) {
    auto [when, name] = split_assignment("--key", s);
    KeyPress press;
    if (const std::string why = parse_key_press(when, name, press); !why.empty()) {
      throw UsageError{"--key " + s + ": " + why};
    }
    plan.keys.push_back(press);
  }
  if (!o.stop_after.empty()) {
    if (!is_scene(o.stop_after)) throw UsageError{"--stop-after: unknown scene '" + o.stop_after + "'"};
    plan.stop_after = o.stop_after;
  }
  if (o.fps < 1 || o.fps > 1000) throw UsageError{"--fps must be between 1 and 1000"};
  if (!(o.speed > 0) || !std::isfinite(o.speed) || o.speed > 1000) {
    throw UsageError{"--speed must be a factor above 0 (2 is twice as fast)"};
  }
  if (!o.frames.empty()) {
    if (mkdir(o.frames.c_str(), 0777) != 0 && errno != EEXIST) {
      throw UsageError{"cannot make the folder " + o.frames + " (--frames): " + std::strerror(errno)};
    }
    require_writable("--frames", o.frames + "/frame-000000.png");
  }
  if (!o.video.empty()) {
    if (!video_format_of(o.video, plan.video_format)) throw UsageError{"--video: use a .mp4, .webm or .gif file"};
    if (!have_ffmpeg()) {
      throw UsageError{"--video needs ffmpeg, which is not installed (Debian package ffmpeg)"};
    }
    require_writable("--video", o.video);
  }
  if (!o.audio.empty()) {
    if (!audio_format_of(o.audio, plan.audio_format)) throw UsageError{"--audio: use a .wav or .flac file"};
    require_writable("--audio", o.audio);
  }
  if (!o.trace.empty()) require_writable("--trace", o.trace);
  if (!o.text.empty()) require_writable("--text", o.text);
  return plan;
}

}  // namespace vespera
