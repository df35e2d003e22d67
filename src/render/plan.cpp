#include "render/plan.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "build_settings.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

// The command line as CLI11 reads it, before the checks that turn it into a plan.
struct Options {
  std::vector<std::string> shots, keys;
  std::string stop_after, start, frames, video, audio, trace, text;
  int fps = 70;
  double speed = 1.0;
  bool quiet = false;
};

std::pair<std::string, std::string> split_assignment(const std::string& value) {
  const auto eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) return {};
  return {value.substr(0, eq), value.substr(eq + 1)};
}

bool is_scene(const std::string& name) { return find_scene(name).has_value(); }

std::vector<std::string> scene_names() {
  std::vector<std::string> names;
  for (const Scene& s : scene_list) names.emplace_back(s.name);
  return names;
}

constexpr std::uint64_t last_poll = 999'999'999'999;  // twelve digits, as the key script reads them

// "poll:N": the poll number, or why it is none. Not a poll at all: nullopt.
std::optional<Checked<std::uint64_t>> poll_of(const std::string& what) {
  const auto n = poll_number(what);
  if (!n) return std::nullopt;
  if (*n > 0) return Checked<std::uint64_t>(*n);
  const std::string digits = what.substr(5);
  if (!digits.empty() && digits.find_first_not_of('0') == std::string::npos) {
    return Checked<std::uint64_t>(Failure("poll numbers count from 1"));
  }
  return Checked<std::uint64_t>(
      Failure(in_quotes(digits) + " is not a poll number from 1 to " + std::to_string(last_poll)));
}

// The validators CLI11 has none of.
const CLI::Validator file_name(
    [](const std::string& value) {
      return value.empty() ? std::string("wants a name, not an empty value") : std::string();
    },
    "");

std::string number_text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

const std::string speed_range = "from " + number_text(slowest_speed) + " to " + number_text(fastest_speed);

const CLI::Validator pace_factor(
    [](const std::string& value) {
      char* end = nullptr;
      const double speed = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != 0 || !(speed >= slowest_speed && speed <= fastest_speed)) {
        return in_quotes(value) + " is not a pace factor " + speed_range + " (2 is twice as fast)";
      }
      return std::string();
    },
    "");

class Refusal {
 public:
  explicit Refusal(std::string why) : why(std::move(why)) {}
  std::string why;
};

OutputTarget output(const std::string& option, const std::string& name, bool stream) {
  if (name == "-" && !stream) throw Refusal(option + ": standard output takes only --trace, --text and --audio");
  Checked<OutputTarget> target = find_output(name, stream);
  if (!target.ok())
    throw Refusal("cannot write " + quote_if_needed(name) + " (" + option + "): " + target.failure().why());
  return target.value();
}

// An output named twice would keep one of them; frames are named by number in their folder.
void check_distinct(const Plan& plan) {
  std::vector<std::pair<std::string, const OutputTarget*>> named;
  for (const Shot& s : plan.shots) named.emplace_back(s.option, &s.file);
  if (plan.frames) named.emplace_back("--frames " + plan.frames->name, &*plan.frames);
  if (plan.video) named.emplace_back("--video " + plan.video->name, &*plan.video);
  if (plan.audio) named.emplace_back("--audio " + plan.audio->name, &*plan.audio);
  if (plan.trace) named.emplace_back("--trace " + plan.trace->name, &*plan.trace);
  if (plan.text) named.emplace_back("--text " + plan.text->name, &*plan.text);
  for (std::size_t i = 0; i < named.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (named[i].second->identity == named[j].second->identity) {
        throw Refusal(quote_if_needed(named[j].first) + " and " + quote_if_needed(named[i].first) +
                      " name the same file");
      }
    }
  }
  if (!plan.frames) return;
  const std::string folder = plan.frames->identity + "/";
  for (const auto& [option, target] : named) {
    if (target->identity.rfind(folder, 0) != 0) continue;
    const std::string name = target->identity.substr(folder.size());
    if (name.rfind("frame-", 0) == 0 && has_extension(name, ".png")) {
      throw Refusal(quote_if_needed(option) + " names a file of --frames " + quote_if_needed(plan.frames->name));
    }
  }
}

// Nothing before the start is written: a still of a scene that has ended by then, or a
// run that stops there, could never be made.
void check_start(const Plan& plan) {
  const std::size_t start = *find_scene(*plan.start);
  if (plan.stop_after && *find_scene(*plan.stop_after) < start) {
    throw Refusal("--stop-after " + *plan.stop_after + " ends before --start " + *plan.start);
  }
  for (const Shot& s : plan.shots) {
    if (s.scene && *s.scene != "end" && *find_scene(*s.scene) < start) {
      throw Refusal(quote_if_needed(s.option) + ": " + *s.scene + " ends before --start " + *plan.start);
    }
  }
}

Plan check(const Options& o, const CLI::App& app) {
  Plan plan;
  for (const std::string& s : o.shots) {
    Shot shot;
    shot.option = "--shot " + s;
    const auto [what, file] = split_assignment(s);
    if (what.empty()) throw Refusal("--shot wants SCENE=FILE or poll:N=FILE, not " + quote_if_needed(s));
    if (const auto n = poll_of(what)) {
      if (!n->ok()) throw Refusal(quote_if_needed(shot.option) + ": " + n->failure().why());
      shot.poll = n->value();
    } else if (is_scene(what) || what == "end") {
      shot.scene = what;
    } else {
      throw Refusal(quote_if_needed(shot.option) + ": unknown scene " + in_quotes(what));
    }
    if (file == "-")
      throw Refusal(quote_if_needed(shot.option) + ": standard output takes only --trace, --text and --audio");
    shot.file = output("--shot", file, false);
    plan.shots.push_back(shot);
  }
  for (const std::string& s : o.keys) {
    PlannedKey key;
    key.option = "--key " + s;
    const auto [when, name] = split_assignment(s);
    if (when.empty()) throw Refusal("--key wants TIME=KEY or poll:N=KEY, not " + quote_if_needed(s));
    if (const auto n = poll_of(when); n && !n->ok()) {
      throw Refusal(quote_if_needed(key.option) + ": " + n->failure().why());
    }
    if (const std::string why = parse_key_press(when, name, key.press); !why.empty()) {
      throw Refusal(quote_if_needed(key.option) + ": " + why);
    }
    plan.keys.push_back(key);
  }
  if (app.count("--stop-after") > 0) plan.stop_after = o.stop_after;
  if (app.count("--start") > 0) {
    plan.start = o.start;
    check_start(plan);
  }
  plan.fps = o.fps;
  plan.speed = o.speed;
  plan.quiet = o.quiet;
  if (app.count("--frames") > 0) {
    Checked<OutputTarget> folder = find_output_folder(o.frames);
    if (!folder.ok()) {
      throw Refusal("cannot write frames into " + quote_if_needed(o.frames) + " (--frames): " + folder.failure().why());
    }
    plan.frames = folder.value();
  }
  if (app.count("--video") > 0) {
    if (!video_format_of(o.video, plan.video_format)) throw Refusal("--video: use a .mp4, .webm or .gif file");
    if (!have_ffmpeg()) throw Refusal("--video needs ffmpeg, which is not installed (Debian package ffmpeg)");
    plan.video = output("--video", o.video, false);
    if (plan.video->kind != OutputTarget::Kind::replaced) {
      throw Refusal("--video " + quote_if_needed(o.video) +
                    ": a video is written to a regular file, not a device or a pipe");
    }
  }
  if (app.count("--audio") > 0) {
    plan.audio = output("--audio", o.audio, true);
    // Standard output and devices take WAV unless the name says otherwise.
    if (!audio_format_of(o.audio, plan.audio_format) && plan.audio->kind == OutputTarget::Kind::replaced) {
      throw Refusal("--audio: use a .wav or .flac file");
    }
  }
  if (app.count("--trace") > 0) plan.trace = output("--trace", o.trace, true);
  if (app.count("--text") > 0) plan.text = output("--text", o.text, true);
  check_distinct(plan);
  return plan;
}

}  // namespace

Request read_command_line(const std::vector<std::string>& arguments) {
  Options o;
  CLI::App app{
      "Plays the show in deterministic virtual time and writes it to stills, frames, video, sound and a trace.",
      "vespera-render"};
  app.set_version_flag("--version", "vespera-render " + std::string(build::version));
  app.add_option("--shot", o.shots,
                 "SCENE=FILE: the screen as a PNG when SCENE has ended (a scene name or end), "
                 "or poll:N=FILE as the N-th key poll returns")
      ->type_name("SCENE=FILE");
  // The scene names in the help text with blanks between them: as one long word they
  // cannot be set in the width of a manual page.
  std::string stop_after_help = "end the run once SCENE has ended; SCENE is one of";
  for (const auto& name : scene_names()) stop_after_help += " " + name;
  app.add_option("--stop-after", o.stop_after, stop_after_help)
      ->type_name("SCENE")
      ->check(file_name)
      ->check(CLI::IsMember(scene_names()).description(""));
  app.add_option("--start", o.start,
                 "begin the outputs where SCENE starts (frames, video, sound and trace from there), "
                 "the show before it played in full but not written; SCENE as for --stop-after")
      ->type_name("SCENE")
      ->check(file_name)
      ->check(CLI::IsMember(scene_names()).description(""));
  app.add_option("--key", o.keys,
                 "TIME=KEY: press KEY at TIME seconds of show time, or poll:N=KEY just before the "
                 "N-th poll; KEY is esc, space, enter, tab, backspace, f1-f12, up, down, left, "
                 "right, shift, ctrl, alt, a printable character or #N")
      ->type_name("TIME=KEY");
  app.add_option("--frames", o.frames, "every frame as DIR/frame-NNNNNN.png")->type_name("DIR")->check(file_name);
  app.add_option("--fps", o.fps, "frame rate of --frames and --video (default 70)")
      ->type_name("N")
      ->check(CLI::Range(1, 1000));
  app.add_option("--video", o.video, "frames and sound as a video through ffmpeg (.mp4, .webm or .gif)")
      ->type_name("FILE")
      ->check(file_name);
  app.add_option("--audio", o.audio, "the speaker as a 48 kHz mono 16-bit .wav or .flac (- for standard output)")
      ->type_name("FILE")
      ->check(file_name);
  app.add_option("--trace", o.trace,
                 "scenes, note entries, keys, modes and the exit as JSON lines (- for standard output)")
      ->type_name("FILE")
      ->check(file_name);
  app.add_option("--text", o.text, "the text screen at exit, as UTF-8 rows (- for standard output)")
      ->type_name("FILE")
      ->check(file_name);
  app.add_option("--speed", o.speed,
                 "pace factor " + speed_range + " (2 is twice as fast); music and pauses keep their time")
      ->type_name("F")
      ->check(pace_factor);
  app.add_flag("--quiet", o.quiet, "no progress display");

  Request request;
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // as CLI11 takes them
    app.parse(reversed);
    request.plan = check(o, app);
    request.kind = Request::Kind::render;
  } catch (const CLI::CallForHelp&) {
    request.kind = Request::Kind::print;
    request.text = app.help();
  } catch (const CLI::CallForVersion& e) {
    request.kind = Request::Kind::print;
    request.text = std::string(e.what()) + "\n";
  } catch (const CLI::ParseError& e) {
    request.text = one_line(std::string(e.what()) + " (see --help)");
  } catch (const Refusal& r) {
    request.text = one_line(r.why);
  }
  return request;
}

}  // namespace vespera
