// The page's query words as its program takes them: speed=, key= and start=, each a
// value of any bytes (the page hands them on as URLSearchParams decodes them, a NUL
// included). The page says they are read as the programs' options are: speed= as
// --speed, key= as vespera-render's --key, start= as --start. So each value must get
// the same answer from the page's reading and from both command lines, and a refusal
// must be one line, valid UTF-8 when the value was, naming its word.
//
// Input: NAME=VALUE, split at the first '='; other names are skipped. start= is read
// on the page by its script (a name looked up in the list of the program's scene names);
// its counterpart here is find_scene, which the list is made from.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/player_options.hpp"
#include "base/quoting.hpp"
#include "base/speed_range.hpp"
#include "check.hpp"
#include "platform/virtual/key_script.hpp"
#include "render/plan.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

using fuzz::finding;
using fuzz::valid_utf8;

std::string folder;  // an empty folder the command lines are read in

bool one_line(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return c >= 0 && c < 0x20; });
}

// The page's refusal, as web_set_speed and web_script_key put it.
void check_refusal(const std::string& why, const std::string& word, const std::string& value,
                   const std::string& shown) {
  FUZZ_REQUIRE(why.starts_with(word) || why.starts_with("'" + word),
               "a refusal that does not name " + word + ": '" + why + "':" + shown);
  FUZZ_REQUIRE(one_line(why), "a refusal not on one line: '" + why + "':" + shown);
  if (valid_utf8(value)) FUZZ_REQUIRE(valid_utf8(why), "a refusal that is no UTF-8:" + shown);
}

Request render_line(const std::vector<std::string>& arguments) {
  try {
    return read_command_line(arguments);
  } catch (const std::exception& e) {
    finding(std::string("an exception left the command line: ") + e.what());
  }
}

void speed_word(const std::string& value, const std::string& shown) {
  const std::optional<double> speed = read_speed(value);
  if (!speed) {
    check_refusal("speed: " + speed_refusal(value), "speed", value, shown);
  } else {
    FUZZ_REQUIRE(std::isfinite(*speed) && *speed >= slowest_speed && *speed <= fastest_speed,
                 "speed=" + std::to_string(*speed) + " accepted:" + shown);
  }
  // A command line holds no NUL; every other value is the options' too.
  if (value.find('\0') != std::string::npos) return;
  const Request render = render_line({"--speed=" + value});
  FUZZ_REQUIRE((render.kind == Request::Kind::render) == speed.has_value(),
               std::string(speed ? "the page takes" : "the page refuses") + " a speed that vespera-render " +
                   (speed ? "refuses: " + render.text : "takes") + ":" + shown);
  if (speed) FUZZ_REQUIRE(render.plan.speed == *speed, "vespera-render reads another speed:" + shown);
  const PlayerCommandLine player = parse_player_command_line({"--speed=" + value});
  FUZZ_REQUIRE((player.outcome == CommandLineOutcome::play) == speed.has_value(),
               std::string(speed ? "the page takes" : "the page refuses") + " a speed that vespera " +
                   (speed ? "refuses: " + player.text : "takes") + ":" + shown);
  if (speed) FUZZ_REQUIRE(player.options.settings.speed == *speed, "vespera reads another speed:" + shown);
}

bool same_press(const KeyPress& a, const KeyPress& b) {
  const Modifiers &m = a.key.mods, &n = b.key.mods;
  return a.seconds == b.seconds && a.poll == b.poll && a.key.key == b.key.key && m.shift == n.shift &&
         m.ctrl == n.ctrl && m.alt == n.alt && m.caps_lock == n.caps_lock && m.num_lock == n.num_lock &&
         a.key.code == b.key.code;
}

void key_word(const std::string& value, const std::string& shown) {
  PlannedKey key;
  const std::string why = read_key_option("key", '=', value, key);
  if (!why.empty()) {
    check_refusal(why, "key", value, shown);
  } else {
    const KeyPress& press = key.press;
    FUZZ_REQUIRE(press.seconds.has_value() != (press.poll > 0), "a key at neither a time nor a poll:" + shown);
    if (press.seconds) {
      FUZZ_REQUIRE(std::isfinite(*press.seconds) && *press.seconds >= 0 && *press.seconds <= 3600,
                   "a key at " + std::to_string(*press.seconds) + " s:" + shown);
    }
    FUZZ_REQUIRE(press.poll <= last_poll, "a key at poll " + std::to_string(press.poll) + ":" + shown);
  }
  if (value.find('\0') != std::string::npos) return;
  const Request render = render_line({"--key=" + value});
  FUZZ_REQUIRE((render.kind == Request::Kind::render) == why.empty(),
               std::string(why.empty() ? "the page takes" : "the page refuses") + " a key that vespera-render " +
                   (why.empty() ? "refuses: " + render.text : "takes") + ":" + shown);
  if (why.empty()) {
    FUZZ_REQUIRE(render.plan.keys.size() == 1 && same_press(render.plan.keys[0].press, key.press),
                 "vespera-render reads another key press:" + shown);
  }
}

void start_word(const std::string& value, const std::string& shown) {
  const std::optional<std::size_t> scene = find_scene(value);
  if (scene) {
    FUZZ_REQUIRE(*scene < scene_list.size() && scene_list[*scene].name == value,
                 "start= finds a scene of another name:" + shown);
  }
  if (value.find('\0') != std::string::npos) return;
  // vespera-render takes --start only for an output that begins there.
  const Request render = render_line({"--start=" + value, "--trace=-"});
  FUZZ_REQUIRE((render.kind == Request::Kind::render) == scene.has_value(),
               std::string(scene ? "the page takes" : "the page refuses") + " a scene that vespera-render " +
                   (scene ? "refuses: " + render.text : "takes") + ":" + shown);
  const PlayerCommandLine player = parse_player_command_line({"--start=" + value});
  FUZZ_REQUIRE((player.outcome == CommandLineOutcome::play) == scene.has_value(),
               std::string(scene ? "the page takes" : "the page refuses") + " a scene that vespera " +
                   (scene ? "refuses: " + player.text : "takes") + ":" + shown);
  if (scene) FUZZ_REQUIRE(player.options.start_scene == *scene, "vespera starts at another scene:" + shown);
}

}  // namespace
}  // namespace vespera

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vespera::folder = vespera::fuzz::empty_folder("/tmp/vespera-fuzz-page-words-XXXXXX");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vespera;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t equals = input.find('=');
  if (equals == std::string::npos) return -1;
  const std::string word = input.substr(0, equals), value = input.substr(equals + 1);
  if (word != "speed" && word != "key" && word != "start") return -1;
  const std::string shown = " " + in_quotes(input);
  char started_in[4096];
  if (getcwd(started_in, sizeof started_in) == nullptr || chdir(folder.c_str()) != 0) finding("cannot change folder");
  if (word == "speed") {
    speed_word(value, shown);
  } else if (word == "key") {
    key_word(value, shown);
  } else {
    start_word(value, shown);
  }
  if (chdir(started_in) != 0) finding("cannot change folder back");
  return 0;
}
