#pragma once
// vespera's command line: a pure function from the arguments to the options, or to the
// text to print (--help, --version), or to one error line. Nothing is opened here.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/player_settings.hpp"

namespace vespera {

struct PlayerOptions {
  PlayerSettings settings{};
  bool loop = false;            // play the show again and again until the viewer ends it
  std::size_t start_scene = 0;  // the first round begins at this scene of scene_list
};

enum class CommandLineOutcome : std::uint8_t {
  play,         // play the show with the options
  print,        // print text on standard output and end with status 0
  usage_error,  // print text (one line) on standard error and end with status 2
};

struct PlayerCommandLine {
  CommandLineOutcome outcome = CommandLineOutcome::play;
  PlayerOptions options{};
  // --help or --version (ending in a newline), or the error line (without one, nor the
  // program's name, which the report puts in front)
  std::string text;

  int exit_status() const { return outcome == CommandLineOutcome::usage_error ? 2 : 0; }
};

// The arguments after the program's name.
PlayerCommandLine parse_player_command_line(const std::vector<std::string>& arguments);

// "vespera 0.1.0", and the commit on a line of its own when built from git.
std::string player_version_text();

}  // namespace vespera
