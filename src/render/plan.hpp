#pragma once
// What a vespera-render command line asks for, checked before anything is rendered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/pace.hpp"
#include "platform/virtual/key_script.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "render/audio_file.hpp"
#include "render/failure.hpp"
#include "render/output_file.hpp"
#include "render/video.hpp"

namespace vespera {

// How long a video shows the final screen after the exit: long enough to read the
// farewell, as the window holds it until a key.
inline constexpr int default_hold_seconds = 5;
inline constexpr int largest_hold_seconds = 600;

// --frames's rate unless told otherwise: the screen's own refresh, a frame for each.
inline constexpr int default_frames_fps = screen_refresh_hz;

struct Shot {
  std::string option;                // "--shot VALUE", for messages
  std::optional<std::string> scene;  // a scene name or "end"
  std::uint64_t poll = 0;            // or the poll it is taken at
  OutputTarget file;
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
  std::optional<OutputTarget> contact_sheet;  // every scene's end screen in one PNG
  VideoFormat video_format = VideoFormat::mp4;
  FrameSize video_size = default_frame_size(VideoFormat::mp4);
  VideoQuality video_quality = default_video_quality;  // of a .mp4 or .webm
  std::optional<FrameSize> still_size;                 // --size for --shot and --frames; else the exact native PNG
  AudioFormat audio_format = AudioFormat::wav;
  int fps = default_frames_fps;       // of --frames
  int video_fps = default_video_fps;  // of --video
  // The final screen, the farewell or the quit text, held this long at the end of --video.
  int hold_seconds = default_hold_seconds;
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
  // A refusal: 2 for a bad command line, 1 for a line this machine cannot carry out
  // (--video without ffmpeg).
  int refusal_status = 2;
  int exit_status() const { return kind == Kind::refuse ? refusal_status : 0; }
};

// The arguments after the program's name.
Request read_command_line(const std::vector<std::string>& arguments);

}  // namespace vespera
