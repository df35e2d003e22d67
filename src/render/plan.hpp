#pragma once
// What a vespera-render command line asks for, checked before anything is rendered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/virtual/key_script.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "render/audio_file.hpp"
#include "render/failure.hpp"
#include "render/output_file.hpp"
#include "render/video.hpp"

namespace vespera {

// The pace factors a run may take. The show's charged work (86.1 s at pace 1) is
// divided by the factor; its music and pauses (19.1 s) are not. The virtual host takes
// no wait after its hour, and the farewell's last pause then starts past it below
// 0.02399 (at 0.024 the run ends at 3,603 s; any key only shortens a run). Far slower,
// the largest cost leaves the pace's 64-bit time below about 2.7e-12. At the fastest,
// all the work takes 0.09 s of the show: faster changes nothing a frame could show.
inline constexpr double slowest_speed = 0.024;
inline constexpr double fastest_speed = 1000;

struct Shot {
  std::string option;                // "--shot VALUE", for messages
  std::optional<std::string> scene;  // a scene name or "end"
  std::uint64_t poll = 0;            // or the poll it is taken at
  OutputTarget file;
};

struct PlannedKey {
  std::string option;  // "--key VALUE", for messages
  KeyPress press;
};

struct Plan {
  std::vector<Shot> shots;
  std::vector<PlannedKey> keys;
  std::optional<std::string> stop_after;
  // The outputs begin where this scene starts (the run before it is the full show's,
  // played without writing anything).
  std::optional<std::string> start;
  std::optional<OutputTarget> frames;  // the folder, made at set-up if it is new
  std::optional<OutputTarget> video, audio, trace, text;
  VideoFormat video_format = VideoFormat::mp4;
  AudioFormat audio_format = AudioFormat::wav;
  int fps = 70;
  double speed = 1.0;
  bool quiet = false;
};

// What a command line asks for: a render, a text to print (help, version), or a refusal
// with one line saying why. Reading it writes no file, makes no folder, ends nothing.
struct Request {
  enum class Kind : std::uint8_t { render, print, refuse };
  Kind kind = Kind::refuse;
  Plan plan{};       // for render
  std::string text;  // for print: the text; for refuse: the line, without the program's name
  int exit_status() const { return kind == Kind::refuse ? 2 : 0; }
};

// The arguments after the program's name.
Request read_command_line(const std::vector<std::string>& arguments);

}  // namespace vespera
