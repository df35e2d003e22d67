#pragma once
// What a vespera-render command line asks for, checked before anything is rendered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtual/key_script.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "render/audio_file.hpp"
#include "render/video.hpp"

namespace vespera {

// A bad command line: one clear line, status 2, before anything is rendered.
struct UsageError {
  std::string message;
};

struct Shot {
  std::optional<std::string> scene;  // a scene name or "end"
  std::uint64_t poll = 0;            // or the poll it is taken at
  std::string file;
};

struct Options {
  std::vector<std::string> shots, keys;
  std::string stop_after, frames, video, audio, trace, text;
  int fps = 70;
  double speed = 1.0;
  bool quiet = false;
};

struct Plan {
  std::vector<Shot> shots;
  std::vector<KeyPress> keys;
  std::optional<std::string> stop_after;
  VideoFormat video_format = VideoFormat::mp4;
  AudioFormat audio_format = AudioFormat::wav;
};

// Checks every option (names, numbers, formats, that the files can be written) and
// turns them into a plan; throws UsageError at the first fault.
Plan check(const Options& options);

}  // namespace vespera
