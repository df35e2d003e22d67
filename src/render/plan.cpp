#include "render/plan.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>

#include "base/command_line_values.hpp"
#include "base/guard_main.hpp"
#include "platform/child_process.hpp"
#include "platform/scene_options.hpp"
#include "render/frame_files.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

// The command line as CLI11 reads it, before the checks that turn it into a plan.
struct Options {
  std::vector<std::string> shots, keys;
  std::string stop_after, start, frames, video, audio, trace, text, contact_sheet, size;
  Scaling scaling = Scaling::sharp;
  VideoQuality quality = default_video_quality;
  int fps = default_frames_fps;
  int hold = default_hold_seconds;
  double speed = 1.0;
  bool quiet = false;
};

// "poll:N": the poll number, or why it is none. Not a poll at all: nullopt.
std::optional<Checked<std::uint64_t>> poll_of(const std::string& what) {
  if (what.rfind("poll:", 0) != 0) return std::nullopt;
  std::uint64_t poll = 0;
  if (std::string why = read_poll(what, poll); !why.empty()) return Checked<std::uint64_t>(Failure(std::move(why)));
  return Checked<std::uint64_t>(poll);
}

// The validators CLI11 has none of.
const CLI::Validator file_name(
    [](const std::string& value) {
      // A validator accepts with an empty string and refuses with a message.
      return value.empty() ? std::string("wants a name, not an empty value") : std::string();
    },
    "");

// A command line that cannot be rendered, and why. A fault in what was typed points to
// --help, which answers it; a well-formed line the files or the machine refuse does not.
class Refusal {
 public:
  explicit Refusal(std::string why, int status = 2) : why(std::move(why)), status(status) {}
  std::string why;
  int status;  // 2 for a command line that asks for what cannot be; 1 when this machine cannot make it
};

Refusal typed_wrong(const std::string& why) { return Refusal(see_help(why)); }

// given: the option with its value, for messages ("--shot end=f/frame-000001.png").
OutputTarget output(const std::string& option, const std::string& given, const std::string& name, bool stream,
                    const Plan& plan) {
  if (name == "-" && !stream) throw typed_wrong(option + ": standard output takes only --trace, --text and --audio");
  Checked<OutputTarget> target = find_output(name, stream);
  if (target.ok()) {
    target.value().option = option;
    return target.value();
  }
  // In a frames folder not made yet nothing can be found; a frame's name there is
  // still a collision, not a missing folder.
  const auto slash = name.rfind('/');
  if (plan.frames && slash != std::string::npos && is_frame_name(name.substr(slash + 1))) {
    const Checked<OutputTarget> folder = find_output_folder(name.substr(0, slash));
    if (folder.ok() && folder.value().identity == plan.frames->identity) {
      throw Refusal(quote_if_needed(given) + " names a file of --frames " + quote_if_needed(plan.frames->name));
    }
  }
  throw Refusal(write_fault(name, option, target.failure().why()).why());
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
  if (plan.contact_sheet) named.emplace_back("--contact-sheet " + plan.contact_sheet->name, &*plan.contact_sheet);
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
    if (is_frame_name(name)) {
      throw Refusal(quote_if_needed(option) + " names a file of --frames " + quote_if_needed(plan.frames->name));
    }
  }
}

// --size and --scaling for the stills and frames, and --fps's two defaults.
void check_size(const Options& o, const CLI::App& app, Plan& plan) {
  plan.video_fps = app.count("--fps") > 0 ? o.fps : default_video_fps;
  const Scaling scaling = o.scaling;
  if (app.count("--size") == 0) {
    plan.video_size.scaling = scaling;
    return;
  }
  std::string why;
  const std::optional<FrameSize> size = frame_size_of(o.size, why);
  if (!size) throw typed_wrong("--size: " + why);
  plan.still_size = FrameSize{size->width, size->height, scaling};
  plan.video_size = *plan.still_size;
}

// "--fps has no effect in this run: it sets ...": the one wording of an option that would
// change nothing that is written.
Refusal no_effect(const std::string& option, const std::string& because) {
  return typed_wrong(option + " has no effect in this run: " + because);
}

void check_video_size(const Options& o, const CLI::App& app, Plan& plan) {
  const bool sized = app.count("--size") > 0;
  switch (plan.video_format) {
    case VideoFormat::mkv:
      if (sized) throw no_effect("--size", "the .mkv master is always the screen's own 640x400");
      plan.video_size = default_frame_size(VideoFormat::mkv);
      break;
    case VideoFormat::gif: {
      if (app.count("--scaling") > 0 && o.scaling != Scaling::nearest) {
        throw typed_wrong("--scaling: a GIF is scaled nearest only, as blends would make colours the show has not");
      }
      // The picture alone, 4:3: a border's black could be a 257th colour.
      const Rect picture = sized ? fit_4_3(plan.video_size.width, plan.video_size.height) : Rect{0, 0, 640, 480};
      plan.video_size = {picture.w, picture.h, Scaling::nearest};
      break;
    }
    default:
      if (plan.video_size.width % 2 != 0 || plan.video_size.height % 2 != 0) {
        throw typed_wrong("--size: a .mp4 or .webm takes an even width and height (its colour is in 2x2 blocks)");
      }
      if (const std::string why =
              beyond_codec_limit(plan.video_format, plan.video_size.width, plan.video_size.height, plan.video_fps);
          !why.empty()) {
        throw typed_wrong(why);
      }
  }
}

// The options that shape outputs, and which outputs they shape: given where none of them
// is asked for, an option would change nothing written, and is refused rather than ignored.
struct Effect {
  const char* option;
  bool (*shapes)(const Plan&, bool sized);
  const char* what;  // what it sets
};

bool is_scaled_video(const Plan& p) { return p.video && p.video_format != VideoFormat::mkv; }

constexpr Effect effects[] = {
    {"--fps", [](const Plan& p, bool) { return p.frames || p.video; }, "it sets the rate of --frames and --video"},
    {"--size", [](const Plan& p, bool) { return is_scaled_video(p) || p.frames || !p.shots.empty(); },
     "it sets the size of --video (not a .mkv), --shot and --frames"},
    {"--scaling",
     [](const Plan& p, bool sized) { return is_scaled_video(p) || (sized && (p.frames || !p.shots.empty())); },
     "it sets the look of --video (not a .mkv) and of --size for --shot and --frames"},
    {"--hold", [](const Plan& p, bool) { return p.video.has_value(); }, "it sets how long the end of --video holds"},
    {"--quality",
     [](const Plan& p, bool) {
       return p.video && (p.video_format == VideoFormat::mp4 || p.video_format == VideoFormat::webm);
     },
     "it sets the encoding of a .mp4 or .webm --video"},
    {"--start", [](const Plan& p, bool) { return p.frames || p.video || p.audio || p.trace || !p.shots.empty(); },
     "it sets where --frames, --video, --audio and --trace begin, and the moments --shot can take"},
};

void check_effects(const CLI::App& app, const Plan& plan) {
  const bool sized = app.count("--size") > 0;
  for (const Effect& e : effects) {
    if (app.count(e.option) > 0 && !e.shapes(plan, sized)) throw no_effect(e.option, e.what);
  }
}

// Nothing before the start is written: a still of a scene that has ended by then, or a
// run that stops there, could never be made.
void check_start(const Plan& plan) {
  const std::size_t start = *find_scene(*plan.start);
  if (plan.stop_after && *find_scene(*plan.stop_after) < start) {
    throw typed_wrong("--stop-after " + *plan.stop_after + " ends before --start " + *plan.start);
  }
  for (const Shot& s : plan.shots) {
    if (s.scene && *s.scene != "end" && *find_scene(*s.scene) < start) {
      throw typed_wrong(quote_if_needed(s.option) + ": " + *s.scene + " ends before --start " + *plan.start);
    }
  }
}

Plan build_plan(const Options& o, const CLI::App& app) {
  Plan plan;
  // The frames folder first: the other outputs are checked against it.
  if (app.count("--frames") > 0) {
    Checked<OutputTarget> folder = find_output_folder(o.frames);
    if (!folder.ok()) {
      throw Refusal("cannot write frames into " + quote_if_needed(o.frames) + " (--frames): " + folder.failure().why());
    }
    plan.frames = folder.value();
    // Numbered from 0 on every run, the frames of two runs would mix in one folder.
    if (const std::size_t old = frames_in(o.frames); old > 0) {
      throw Refusal("--frames " + quote_if_needed(o.frames) + " holds the frames of an earlier run (" +
                    std::to_string(old) + (old == 1 ? " file" : " files") +
                    " named frame-*.png): remove them, or name another folder");
    }
  }
  for (const std::string& s : o.shots) {
    Shot shot;
    shot.option = "--shot " + s;
    const auto [what, file] = split_assignment(s);
    if (what.empty()) throw typed_wrong("--shot wants SCENE=FILE or poll:N=FILE, not " + quote_if_needed(s));
    if (const auto n = poll_of(what)) {
      if (!n->ok()) throw typed_wrong(quote_if_needed(shot.option) + ": " + n->failure().why());
      shot.poll = n->value();
    } else if (find_scene(what) || what == "end") {
      shot.scene = what;
    } else {
      throw typed_wrong(quote_if_needed(shot.option) + ": unknown scene " + in_quotes(what));
    }
    if (file == "-")
      throw typed_wrong(quote_if_needed(shot.option) + ": standard output takes only --trace, --text and --audio");
    shot.file = output("--shot", shot.option, file, false, plan);
    plan.shots.push_back(shot);
  }
  for (const std::string& s : o.keys) {
    PlannedKey key;
    if (const std::string why = read_key_option("--key", ' ', s, key); !why.empty()) throw typed_wrong(why);
    plan.keys.push_back(key);
  }
  if (app.count("--stop-after") > 0) plan.stop_after = o.stop_after;
  if (app.count("--start") > 0) {
    plan.start = o.start;
    check_start(plan);
  }
  plan.fps = o.fps;
  plan.hold_seconds = o.hold;
  plan.speed = o.speed;
  plan.quiet = o.quiet;
  plan.video_quality = o.quality;
  check_size(o, app, plan);
  if (app.count("--video") > 0) {
    // Where first: a folder is no file, whatever its name ends in.
    plan.video = output("--video", "--video " + o.video, o.video, false, plan);
    if (!video_format_of(o.video, plan.video_format))
      throw typed_wrong("--video: use a .mp4, .webm, .mkv or .gif file");
    check_video_size(o, app, plan);
    if (plan.video_format != VideoFormat::gif && !have_ffmpeg()) {
      throw Refusal("--video needs ffmpeg, which is not installed (" + where_to_get("ffmpeg") + ")", 1);
    }
    if (plan.video->kind != OutputTarget::Kind::replaced) {
      throw Refusal("--video " + quote_if_needed(o.video) +
                    ": a video is written to a regular file, not a device or a pipe");
    }
  }
  if (app.count("--audio") > 0) {
    plan.audio = output("--audio", "--audio " + o.audio, o.audio, true, plan);
    // Standard output and devices take WAV unless the name says otherwise.
    if (!audio_format_of(o.audio, plan.audio_format) && plan.audio->kind == OutputTarget::Kind::replaced) {
      throw typed_wrong("--audio: use a .wav or .flac file");
    }
  }
  if (app.count("--trace") > 0) plan.trace = output("--trace", "--trace " + o.trace, o.trace, true, plan);
  if (app.count("--text") > 0) plan.text = output("--text", "--text " + o.text, o.text, true, plan);
  if (app.count("--contact-sheet") > 0) {
    plan.contact_sheet = output("--contact-sheet", "--contact-sheet " + o.contact_sheet, o.contact_sheet, false, plan);
  }
  check_effects(app, plan);
  check_distinct(plan);
  return plan;
}

constexpr const char* description =
    "vespera-render plays the 1995 intro \"1ST VeSPeRa\" in virtual time, as fast as the machine "
    "goes, and writes it to stills, frames, video, sound, a trace and its final text: the same "
    "options give the same bytes on every run.";

// Laid out by hand, within the help's width.
constexpr const char* footer =
    "Exit status:\n"
    "  0  the run ended and every file asked for was written\n"
    "  1  the show's error report, a file that could not be written, a shot never\n"
    "     taken, or --video without ffmpeg: one line on standard error for each\n"
    "  2  a bad command line, or an option without effect in its run; nothing was\n"
    "     written or made\n";

}  // namespace

Request read_command_line(const std::vector<std::string>& arguments) {
  Options o;
  // --shot and --key take one value each time they are given, as the help says and the
  // page's key= does: without allow_extra_args(false) CLI11 would also take the words
  // after one (--key 3=esc 5=space) and a [3=esc,5=space] as a list of them.
  CLI::App app{description, render_program};
  set_up_help(app, render_program, footer);
  app.add_option("--shot", o.shots,
                 "the screen as a PNG when SCENE has ended (a scene name or end), or poll:N=FILE as "
                 "the N-th key poll returns; again for more")
      ->type_name("SCENE=FILE")
      ->allow_extra_args(false);
  app.add_option("--stop-after", o.stop_after,
                 "end the run once SCENE has ended; SCENE is one of " + scene_names_text())
      ->type_name("SCENE")
      ->check(file_name)
      ->check(scene_name());
  app.add_option("--start", o.start,
                 "begin the outputs where SCENE starts (frames, video, sound and trace from there), "
                 "the show before it played in full but not written")
      ->type_name("SCENE")
      ->check(file_name)
      ->check(scene_name());
  app.add_option("--key", o.keys,
                 "press KEY at TIME seconds of show time, or poll:N=KEY just before the N-th poll; "
                 "KEY is esc, space, enter, tab, backspace, f1-f12, up, down, left, right, shift, "
                 "ctrl, alt, a printable character or #N; again for more")
      ->type_name("TIME=KEY")
      ->allow_extra_args(false);
  app.add_option("--frames", o.frames, "every frame as DIR/frame-NNNNNN.png; DIR holds no frames yet")
      ->type_name("DIR")
      ->check(file_name);
  app.add_option("--fps", o.fps,
                 "frames a second, 1-1000: of --frames (default " + std::to_string(default_frames_fps) +
                     ", the screen's own rate) and of "
                     "--video (default 60; a GIF at most 50)")
      ->type_name("N")
      ->transform(whole_number_from(1, 1000));
  app.add_option("--video", o.video,
                 "frames and sound as a video: .mp4 (H.264, AAC) or .webm (VP9, Opus) for video "
                 "sites, .mkv (FFV1, FLAC) the lossless 640x400 master, all through ffmpeg; or a .gif")
      ->type_name("FILE")
      ->check(file_name);
  app.add_option("--hold", o.hold,
                 "hold the final screen, the farewell or the quit text, N seconds at the end of "
                 "--video, the sound silent (default " +
                     std::to_string(default_hold_seconds) +
                     "; 0 ends at the exit, as the show does; a run cut by --stop-after ends there)")
      ->type_name("N")
      ->transform(whole_number_from(0, largest_hold_seconds));
  app.add_option("--quality", o.quality,
                 "encoding of a .mp4 or .webm: upload (default): visually lossless pixel art for "
                 "video sites, which encode it again anyway; web: small files that stream well; "
                 "lossless: exactly the renderer's frames, RGB (for editing and archives: many "
                 "players and browsers cannot play it)")
      ->type_name("LEVEL")
      ->transform(one_of({"web", "upload", "lossless"}));
  app.add_option("--size", o.size,
                 "frame size of --video (default 1080p; a GIF 640x480; a .mkv always 640x400), and "
                 "of --shot and --frames when given (else the exact screen): 1080p, 1440p, 2160p "
                 "(1440x1080, 1920x1440, 2880x2160), the heights screens and sites name, each "
                 "pixel smoothed at its edges; 1200p, 2400p (1600x1200, 3200x2400), each pixel of "
                 "the 320x200 screen an exact 5x6 or 10x12 block, for pixel art kept sharp through "
                 "a site's own scaling, for archives and stills; or WxH, the picture 4:3 within it")
      ->type_name("SIZE")
      ->check(file_name);
  app.add_option("--scaling", o.scaling,
                 "look of --size, as in the window: sharp (default): whole multiples of each pixel, "
                 "then smooth; nearest: no new colours (a GIF's only look); smooth: bilinear")
      ->type_name("LOOK")
      ->transform(one_of({scaling_names.begin(), scaling_names.end()}));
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
  app.add_option("--contact-sheet", o.contact_sheet,
                 "the show in one PNG: 20 moments that show its scenes well, each cell as --shot MOMENT "
                 "--size 640x480 takes it and labelled with that moment, its scene and show time")
      ->type_name("FILE")
      ->check(file_name);
  app.add_option("--speed", o.speed, speed_help_text())->type_name("F")->transform(pace_factor());
  app.add_flag("--quiet", o.quiet, "no progress display");

  Request request;
  try {
    const std::string flag_value = flag_value_refusal(arguments, app);
    if (!flag_value.empty()) throw typed_wrong(flag_value);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());  // as CLI11 takes them
    app.parse(reversed);
    request.plan = build_plan(o, app);
    request.kind = Request::Kind::render;
  } catch (const CLI::CallForHelp&) {
    request.kind = Request::Kind::print;
    request.text = app.help();
  } catch (const CLI::CallForVersion& e) {
    request.kind = Request::Kind::print;
    request.text = std::string(e.what()) + "\n";
  } catch (const CLI::ParseError& e) {
    request.text = parse_fault(e, arguments, app);
  } catch (const Refusal& r) {
    request.text = one_line(r.why);
    request.refusal_status = r.status;
  } catch (const std::exception& e) {
    // CLI11 meeting something it did not foresee: still one line and status 2, as the
    // window's command line answers it.
    request = Request{};
    request.text = one_line(see_help(std::string("cannot read the command line: ") + e.what()));
  }
  return request;
}

}  // namespace vespera
