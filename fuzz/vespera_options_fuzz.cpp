// Arbitrary argument vectors to vespera's command line: options whose every value is in
// range, a text to print, or one line saying why not; nothing opened or made, no crash,
// and the same answer every time.
//
// Input: the arguments, separated by NUL bytes. The command line is read in an empty
// folder of the target's own, which must stay empty.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/player_options.hpp"
#include "base/speed_range.hpp"
#include "check.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

using fuzz::finding;

// A NUL that would start a 41st argument ends the reading, so later input bytes are ignored.
constexpr std::size_t max_arguments = 40;

std::string folder;  // where the command line is read

bool folder_empty() {
  bool empty = true;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // A listing holds "." and ".." even for an empty folder, so these two don't count.
      if (name != "." && name != "..") empty = false;
    }
    closedir(d);
  }
  return empty;
}

// Each argument gets a leading space and quotes, so the result can follow a message's colon
// directly and empty arguments stay visible: "a" and "" give " 'a' ''".
std::string shown(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& a : arguments) out += " '" + a + "'";
  return out;
}

bool same(const PlayerCommandLine& a, const PlayerCommandLine& b) {
  const PlayerSettings &s = a.options.settings, &t = b.options.settings;
  return a.outcome == b.outcome && a.text == b.text && a.options.loop == b.options.loop &&
         a.options.start_scene == b.options.start_scene && s.scale == t.scale && s.fullscreen == t.fullscreen &&
         s.scaling == t.scaling && s.aspect == t.aspect && s.speed == t.speed && s.volume_percent == t.volume_percent &&
         s.mute == t.mute && s.keys == t.keys && s.hold == t.hold && s.captions == t.captions;
}

// A scene given is played from; --hold and --no-hold, the last one given, decide the hold.
void check_options(const PlayerOptions& o, const std::vector<std::string>& arguments, const std::string& args) {
  FUZZ_REQUIRE(o.start_scene < scene_list.size(), "--start at scene " + std::to_string(o.start_scene) + ":" + args);
  std::optional<FinalHold> hold;
  for (const std::string& a : arguments) {
    if (a == "--") break;
    if (a == "--hold") hold = FinalHold::on;
    if (a == "--no-hold") hold = FinalHold::off;
  }
  if (hold) FUZZ_REQUIRE(o.settings.hold == *hold, "the last of --hold and --no-hold not heeded:" + args);
  FUZZ_REQUIRE(static_cast<int>(o.settings.hold) <= static_cast<int>(FinalHold::off), "a hold of no kind:" + args);
}

void check_settings(const PlayerSettings& s, const std::string& args) {
  FUZZ_REQUIRE(s.scale >= PlayerSettings::smallest_scale && s.scale <= PlayerSettings::largest_scale,
               "--scale " + std::to_string(s.scale) + " accepted:" + args);
  FUZZ_REQUIRE(std::isfinite(s.speed) && s.speed >= slowest_speed && s.speed <= fastest_speed,
               "--speed " + std::to_string(s.speed) + " accepted:" + args);
  FUZZ_REQUIRE(s.volume_percent >= 0 && s.volume_percent <= 100,
               "--volume " + std::to_string(s.volume_percent) + " accepted:" + args);
  FUZZ_REQUIRE(static_cast<int>(s.scaling) <= static_cast<int>(Scaling::smooth), "a --scaling of no look:" + args);
  FUZZ_REQUIRE(static_cast<int>(s.aspect) <= static_cast<int>(Aspect::square), "an --aspect of no shape:" + args);
  FUZZ_REQUIRE(static_cast<int>(s.keys) <= static_cast<int>(KeySource::standard_input), "--keys of no source:" + args);
}

}  // namespace
}  // namespace vespera

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vespera::folder = vespera::fuzz::empty_folder("/tmp/vespera-fuzz-player-options-XXXXXX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vespera;
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (arguments.size() == max_arguments) break;
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  if (size == 0) arguments.clear();
  const std::string args = shown(arguments);
  char started_in[4096];
  if (getcwd(started_in, sizeof started_in) == nullptr || chdir(folder.c_str()) != 0) finding("cannot change folder");
  PlayerCommandLine line;
  try {
    line = parse_player_command_line(arguments);
  } catch (const std::exception& e) {
    finding(std::string("an exception left the command line: ") + e.what() + ":" + args);
  }
  const PlayerCommandLine again = parse_player_command_line(arguments);
  if (chdir(started_in) != 0) finding("cannot change folder back");
  FUZZ_REQUIRE(folder_empty(), "reading the command line made a file:" + args);
  switch (line.outcome) {
    case CommandLineOutcome::usage_error:
      FUZZ_REQUIRE(line.exit_status() == 2, "a bad command line without status 2:" + args);
      // One line: an argument's control characters are escaped.
      // (The program's name goes in front where the line is written.)
      FUZZ_REQUIRE(!line.text.empty() && !line.text.starts_with("vespera: ") &&
                       std::none_of(line.text.begin(), line.text.end(), [](char c) { return c >= 0 && c < 0x20; }),
                   "an error not on one line: '" + line.text + "':" + args);
      break;
    case CommandLineOutcome::print:
      FUZZ_REQUIRE(line.exit_status() == 0 && !line.text.empty() && line.text.back() == '\n',
                   "a text to print that is no lines:" + args);
      break;
    case CommandLineOutcome::play:
      FUZZ_REQUIRE(line.exit_status() == 0 && line.text.empty(), "a show to play with a text:" + args);
      check_settings(line.options.settings, args);
      check_options(line.options, arguments, args);
      break;
  }
  FUZZ_REQUIRE(same(line, again), "a second reading answered otherwise:" + args);
  return 0;
}
