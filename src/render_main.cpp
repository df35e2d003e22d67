// vespera-render: the show in deterministic virtual time, written to stills, frames,
// video, sound, a trace and the final text.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "build_settings.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "render/audio_file.hpp"
#include "render/output_file.hpp"
#include "render/plan.hpp"
#include "render/png_writer.hpp"
#include "render/trace.hpp"
#include "render/video.hpp"
#include "screen/text_dump.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

struct StopRender {};

// Runs the show on the virtual host and writes what the plan asks for.
class Renderer final : public SceneObserver, public PollObserver, public EntryObserver {
 public:
  Renderer(const Options& o, Plan plan) : options_(o), plan_(std::move(plan)) {
    progress_ = !o.quiet && isatty(STDERR_FILENO) == 1;
  }

  int run();
  // The show time the run will end at, for the progress display.
  void expect_length(double seconds) { expected_seconds_ = seconds; }
  double show_seconds() const { return vh_.seconds(); }

  void scene_started(const char* name) override {
    trace_.scene(vh_.now(), name, true);
    scene_ = name;
    show_progress(true);
  }
  void scene_ended(const char* name) override {
    trace_.scene(vh_.now(), name, false);
    for (const Shot& s : plan_.shots) {
      if (s.scene && *s.scene == name) shot(s.file);
    }
    if (plan_.stop_after && *plan_.stop_after == name) throw StopRender{};
  }
  void before_poll(std::uint64_t n) override {
    for (const KeyPress& k : plan_.keys) {
      if (!k.seconds && k.poll == n) {
        ScriptedKey key = k.key;
        key.at = vh_.now();
        vh_.press(key);
      }
    }
  }
  void after_poll(std::uint64_t n, const KeyString& key) override {
    if (!key.empty()) trace_.key(vh_.now(), key);
    for (const Shot& s : plan_.shots) {
      if (!s.scene && s.poll == n) shot(s.file);
    }
    show_progress(false);
  }
  void entry_started(const NoteEntry& e) override { trace_.entry(vh_.now(), e); }

 private:
  void shot(const std::string& file) {
    if (const std::string why = write_screen_png(machine_.screen.state, file); !why.empty()) {
      failure("cannot write " + file + ": " + why);
    }
  }
  void failure(const std::string& why) {
    if (failed_.empty()) failed_ = why;
  }
  void show_progress(bool force);
  void frame(std::uint64_t index);

  const Options& options_;
  Plan plan_;
  VirtualHost vh_;
  Host host_ = vh_.host();
  Machine machine_{host_};
  Trace trace_;
  std::optional<VideoWriter> video_;
  std::string failed_;
  const char* scene_ = "";
  bool progress_ = false;
  double expected_seconds_ = 0;
  std::chrono::steady_clock::time_point last_progress_{};
};

void Renderer::show_progress(bool force) {
  if (!progress_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - last_progress_ < std::chrono::milliseconds(100)) return;
  last_progress_ = now;
  const int percent = expected_seconds_ > 0 ? static_cast<int>(100 * vh_.seconds() / expected_seconds_) : 0;
  std::fprintf(stderr, "\r\x1b[K[%3d%%] %-24s %7.1f s of %.1f s of show rendered", std::min(percent, 100), scene_,
               vh_.seconds(), expected_seconds_);
  std::fflush(stderr);
}

void Renderer::frame(std::uint64_t index) {
  const ScreenState& s = machine_.screen.state;
  if (!options_.frames.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(index));
    if (const std::string why = write_screen_png(s, options_.frames + name); !why.empty()) {
      failure("cannot write a frame into " + options_.frames + ": " + why);
    }
  }
  if (video_ && !video_->add_frame(s)) failure("ffmpeg stopped taking frames");
}

int Renderer::run() {
  vh_.set_speed(options_.speed);
  vh_.set_terminals(true, false);  // the keys come from the script; nobody answers a prompt
  for (const KeyPress& k : plan_.keys) {
    if (k.seconds) {
      ScriptedKey key = k.key;
      key.at = static_cast<ClockUnits>(std::llround(*k.seconds * static_cast<double>(units_per_second)));
      vh_.press(key);
    }
  }
  if (!options_.audio.empty() || !options_.video.empty()) vh_.capture_audio(audio_rate_hz);
  if (!options_.video.empty()) {
    video_.emplace(options_.video, plan_.video_format, options_.fps);
    if (const std::string why = video_->start(); !why.empty()) {
      std::fprintf(stderr, "vespera-render: %s\n", why.c_str());
      return 1;
    }
  }
  if (!options_.frames.empty() || video_) {
    vh_.set_frame_rate(options_.fps);
    vh_.on_frame = [this](std::uint64_t index, ClockUnits) { frame(index); };
  }
  vh_.on_mode = [this](ClockUnits t, const ScreenState& s) { trace_.mode(t, s.mode == Mode::graphics, s.columns); };
  machine_.observer = this;
  machine_.system.poll_observer = this;
  machine_.player.entry_observer = this;

  int status = 0;
  try {
    status = run_program(machine_.system, [&] {
      machine_.system.init_system();
      run_intro(machine_);
    });
  } catch (const StopRender&) {
    status = 0;
  }
  if (!vh_.error_text().empty()) std::fputs(vh_.error_text().c_str(), stderr);
  trace_.exit(vh_.now(), status);
  if (progress_) std::fprintf(stderr, "\r\x1b[K");

  for (const Shot& s : plan_.shots) {
    if (s.scene && *s.scene == "end") shot(s.file);
  }
  std::optional<OutputFile> video_sound;
  if (!options_.audio.empty()) {
    if (const std::string why = write_audio_file(options_.audio, plan_.audio_format, vh_.audio(), audio_rate_hz);
        !why.empty()) {
      failure("cannot write " + options_.audio + ": " + why);
    }
  }
  if (video_) {
    video_sound.emplace(options_.video + ".wav");
    std::string why = write_audio_file(video_sound->temp_path(), AudioFormat::wav, vh_.audio(), audio_rate_hz);
    if (why.empty()) why = video_->finish(video_sound->temp_path());
    if (!why.empty()) failure("cannot make the video " + options_.video + ": " + why);
  }
  if (!options_.trace.empty()) {
    if (const std::string why = write_file(options_.trace, trace_.text()); !why.empty()) {
      failure("cannot write " + options_.trace + ": " + why);
    }
  }
  if (!options_.text.empty()) {
    if (const std::string why = write_file(options_.text, text_screen_utf8(machine_.screen.state, false));
        !why.empty()) {
      failure("cannot write " + options_.text + ": " + why);
    }
  }
  if (!failed_.empty()) {
    std::fprintf(stderr, "vespera-render: %s\n", failed_.c_str());
    return 1;
  }
  return status;
}

}  // namespace
}  // namespace vespera

int main(int argc, char** argv) {
  using namespace vespera;
  std::signal(SIGPIPE, SIG_IGN);  // a failing ffmpeg is reported, not fatal
  Options o;
  CLI::App app{
      "Plays the show in deterministic virtual time and writes it to stills, frames, video, sound and a trace.",
      "vespera-render"};
  app.set_version_flag("--version", "vespera-render " + std::string(build::version));
  app.add_option("--shot", o.shots,
                 "SCENE=FILE: the screen as a PNG when SCENE has ended (a scene name or end), "
                 "or poll:N=FILE as the N-th key poll returns")
      ->type_name("SCENE=FILE");
  app.add_option("--stop-after", o.stop_after, "end the run once SCENE has ended")->type_name("SCENE");
  app.add_option("--key", o.keys,
                 "TIME=KEY: press KEY at TIME seconds of show time, or poll:N=KEY just before the "
                 "N-th poll; KEY is esc, space, enter, tab, backspace, f1-f12, up, down, left, "
                 "right, shift, ctrl, alt, a printable character or #N")
      ->type_name("TIME=KEY");
  app.add_option("--frames", o.frames, "every frame as DIR/frame-NNNNNN.png")->type_name("DIR");
  app.add_option("--fps", o.fps, "frame rate of --frames and --video (default 70)")->type_name("N");
  app.add_option("--video", o.video, "frames and sound as a video through ffmpeg (.mp4, .webm or .gif)")
      ->type_name("FILE");
  app.add_option("--audio", o.audio, "the speaker as a 48 kHz mono 16-bit .wav or .flac")->type_name("FILE");
  app.add_option("--trace", o.trace, "scenes, note entries, keys, modes and the exit as JSON lines")->type_name("FILE");
  app.add_option("--text", o.text, "the text screen at exit, as UTF-8 rows")->type_name("FILE");
  app.add_option("--speed", o.speed, "pace factor (2 is twice as fast); music and pauses keep their time")
      ->type_name("F");
  app.add_flag("--quiet", o.quiet, "no progress display");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "vespera-render: %s (see --help)\n", e.what());
    return 2;
  }
  try {
    Plan plan = check(o);
    Renderer renderer(o, plan);
    if (!o.quiet && isatty(STDERR_FILENO) == 1) {
      // The show is deterministic and renders in milliseconds without outputs: a first
      // pass tells how long this run will be.
      Options dry;
      dry.keys = o.keys;
      dry.stop_after = o.stop_after;
      dry.speed = o.speed;
      dry.quiet = true;
      Plan dry_plan = plan;
      dry_plan.shots.clear();
      Renderer first_pass(dry, dry_plan);
      first_pass.run();
      renderer.expect_length(first_pass.show_seconds());
    }
    return renderer.run();
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vespera-render: %s\n", e.message.c_str());
    return 2;
  }
}
