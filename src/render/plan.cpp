#include "render/plan.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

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

std::optional<std::uint64_t> poll_number(const std::string& what) {
  if (what.rfind("poll:", 0) != 0) return std::nullopt;
  const std::string digits = what.substr(5);
  if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  return std::stoull(digits);
}

}  // namespace

std::optional<ScriptedKey> parse_key(const std::string& name) {
  static const std::map<std::string, PhysicalKey> named = {
      {"esc", {scan::escape, false}},
      {"space", {scan::space, false}},
      {"enter", {scan::enter, false}},
      {"tab", {scan::tab, false}},
      {"backspace", {scan::backspace, false}},
      {"up", {scan::up, true}},
      {"down", {scan::down, true}},
      {"left", {scan::left, true}},
      {"right", {scan::right, true}},
      {"shift", {scan::left_shift, false}},
      {"ctrl", {scan::ctrl, false}},
      {"alt", {scan::alt, false}},
      {"f11", {scan::f11, false}},
      {"f12", {scan::f12, false}},
  };
  ScriptedKey k;
  if (const auto it = named.find(name); it != named.end()) {
    k.key = it->second;
    return k;
  }
  if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
      name.size() <= 3) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 10) {
      k.key = {static_cast<std::uint8_t>(scan::f1 + n - 1), false};
      return k;
    }
  }
  if (name.size() > 1 && name[0] == '#' && name.size() <= 4 &&
      name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int n = std::stoi(name.substr(1));
    if (n <= 255) {
      k.code = KeyCode{static_cast<std::uint8_t>(n), 0};
      return k;
    }
    return std::nullopt;
  }
  if (name.size() == 1 && name[0] >= 0x20 && name[0] < 0x7F) {
    if (const auto km = key_for_character(name[0])) {
      k.key = km->first;
      k.mods = km->second;
      return k;
    }
  }
  return std::nullopt;
}

namespace {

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
    const auto key = parse_key(name);
    if (!key) throw UsageError{"--key " + s + ": unknown key '" + name + "'"};
    press.key = *key;
    if (const auto n = poll_number(when)) {
      if (*n == 0) throw UsageError{"--key " + s + ": poll numbers count from 1"};
      press.poll = *n;
    } else {
      char* end = nullptr;
      const double t = std::strtod(when.c_str(), &end);
      if (end == when.c_str() || *end != 0 || !std::isfinite(t) || t < 0 || t > 3600) {
        throw UsageError{"--key " + s + ": '" + when + "' is not a time in seconds or poll:N"};
      }
      press.seconds = t;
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
