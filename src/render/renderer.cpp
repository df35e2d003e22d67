#include "render/renderer.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numeric>
#include <utility>

#include "base/guard_main.hpp"
#include "platform/ending_signals.hpp"
#include "platform/os_files.hpp"
#include "platform/square_synth.hpp"
#include "render/audio_file.hpp"
#include "render/output_file.hpp"
#include "render/video_encoding.hpp"
#include "screen/text_dump.hpp"

namespace vespera {
namespace {

// Thrown through the show from the observers: --stop-after's scene has ended.
struct StopAfterScene {};
// Or a fault ends the run where it happened.
struct StopRun {
  Failure failure;
};
// A part's last frame has been sent.
struct PartDone {};
constexpr const char* ffmpeg_stopped_taking_frames = "ffmpeg stopped taking frames";
// A part stopped because another failed, or the run ended.
constexpr const char* part_abandoned = "abandoned";

std::string time_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

Renderer::Renderer(Plan plan, Role role, VideoPart part)
    : plan_(std::move(plan)), keys_(plan_.keys), shot_taken_(plan_.shots.size(), false), role_(role), part_(part) {
  if (!plan_.quiet && role_ == Role::whole) progress_.emplace(stderr, is_terminal(2));
  started_ = !plan_.start;
}

Renderer::~Renderer() {
  // The parts stop at their next frame; then their ffmpeg runs are stopped.
  abandon_parts_ = true;
  for (std::thread& t : part_threads_) t.join();
}

void Renderer::begin_outputs(const char* scene) {
  started_ = true;
  clip_start_ = vh_.now();
  polls_before_start_ = machine_.system.poll_count;
  trace_.start(vh_.now(), scene);
  // The screen mode in force, as the trace would have told it before.
  const ScreenState& s = machine_.screen.state;
  trace_.mode(vh_.now(), s.mode == Mode::graphics, s.columns);
}

void Renderer::stop_if_asked() const {
  if (ending_signal_received()) throw StopRun{Failure("stopped by a signal")};
}

void Renderer::scene_started(const char* name) {
  stop_if_asked();
  if (!started_ && *plan_.start == name) begin_outputs(name);
  if (started_) trace_.scene(vh_.now(), name, true);
  if (started_ && scene_starts_.size() < scene_starts_.capacity()) scene_starts_.push_back({name, vh_.now()});
  scene_ = name;
  scene_open_ = true;
  if (sheet_) sheet_->scene_started(name, machine_.system.poll_count);
  show_progress();
}

void Renderer::scene_ended(const char* name) {
  if (started_) trace_.scene(vh_.now(), name, false);
  scene_open_ = false;
  if (sheet_) sheet_->scene_ended(name, vh_.seconds(), machine_.screen.state);
  for (std::size_t i = 0; i < plan_.shots.size() && role_ == Role::whole; ++i) {
    if (plan_.shots[i].scene && *plan_.shots[i].scene == name) take_shot(i);
  }
  if (plan_.stop_after && *plan_.stop_after == name) throw StopAfterScene{};
}

void Renderer::before_poll(std::uint64_t n) {
  stop_if_asked();
  keys_.before_poll(vh_, n);
}

void Renderer::after_poll(std::uint64_t n, const KeyString& key) {
  if (sheet_) sheet_->after_poll(n, vh_.seconds(), machine_.screen.state);
  if (!started_) return;
  if (!key.empty()) trace_.key(vh_.now(), key);
  for (std::size_t i = 0; i < plan_.shots.size() && role_ == Role::whole; ++i) {
    if (!plan_.shots[i].scene && plan_.shots[i].poll == n) take_shot(i);
  }
  show_progress();
}

void Renderer::entry_started(const NoteEntry& e) {
  if (started_) trace_.entry(vh_.now(), e);
}

void Renderer::take_shot(std::size_t index) {
  OutputFile out(plan_.shots[index].file);
  Failure f = out.open();
  if (!f) f = write_still(machine_.screen.state, out);
  if (!f) f = out.finish();
  if (f) throw StopRun{std::move(f)};
  shot_taken_[index] = true;
  ++shots_written_;
}

Failure Renderer::write_still(const ScreenState& s, OutputFile& out) {
  if (!still_) return write_png(s, out);
  still_->draw(s);
  return write_picture_png(*still_, out);
}

void Renderer::frame(std::uint64_t tick, ClockUnits at, bool held) {
  stop_if_asked();
  if (!started_) return;
  // The outputs begin at the first frame after the start, a moment both their rates
  // share: frames and video are numbered and timed from there.
  if (!first_frame_) {
    if (tick % (frame_step_ * video_step_ / std::gcd(frame_step_, video_step_)) != 0) return;
    first_frame_ = tick;
    clip_start_ = at;
  }
  const ScreenState& s = machine_.screen.state;
  // The host's frames come at a rate both outputs' rates divide.
  if (frames_ && !held && tick % frame_step_ == 0) {
    frames_written_ = (tick - *first_frame_) / frame_step_ + 1;
    if (Failure f = frames_->add(frames_written_ - 1, s)) throw StopRun{std::move(f)};
  }
  if (video_ && tick % video_step_ == 0) {
    if (Failure f = video_->add_frame(s, at - clip_start_)) throw StopRun{std::move(f)};
  }
  if (role_ != Role::whole && plan_.video && tick % video_step_ == 0) {
    const std::uint64_t index = video_frames_++;
    if (role_ == Role::part) part_frame(index, s);
  }
  show_progress();
}

void Renderer::part_frame(std::uint64_t index, const ScreenState& s) {
  if (index < part_.first) return;  // the part travels silently to its first frame
  if (index >= part_.end) throw PartDone{};
  if (part_.abandon->load(std::memory_order_relaxed)) throw StopRun{Failure(part_abandoned)};
  const Rect changed = part_picture_->draw(s);
  switch (part_.pictures->add_frame(part_picture_->pixels(), changed)) {
    case ChildProcess::Sent::all: break;
    case ChildProcess::Sent::given_up: throw StopRun{Failure("stopped by a signal")};
    // The whole run tells why, in ffmpeg's words.
    case ChildProcess::Sent::closed: throw StopRun{Failure(ffmpeg_stopped_taking_frames)};
  }
  part_.sent->fetch_add(1, std::memory_order_relaxed);
}

void Renderer::hold_final_screen(ClockUnits until) {
  for (std::uint64_t tick = vh_.next_frame(); vh_.frame_time(tick) < until; ++tick) {
    frame(tick, vh_.frame_time(tick), true);
  }
}

void Renderer::show_progress() {
  if (progress_) progress_->show(vh_.seconds(), scene_);
}

Failure Renderer::set_up() {
  vh_.set_speed(plan_.speed);
  vh_.set_terminals(true, false);  // the keys come from the script; nobody answers a prompt
  keys_.press_timed(vh_);
  keys_lost_.reserve(plan_.keys.size());  // no allocation while the show runs
  scene_starts_.reserve(scene_list.size());
  // The frames are sampled as in the whole run whatever this run makes of them, so that
  // a survey and the parts count the same frames from the same first one.
  const bool whole = role_ == Role::whole;
  // The sound: for --audio, and for a video with sound (a survey makes it for the parts).
  const bool video_sound =
      plan_.video && plan_.video_format != VideoFormat::gif && (role_ == Role::survey || (whole && !survey_));
  if ((whole && plan_.audio) || video_sound) vh_.capture_audio(audio_rate_hz);
  if (whole && plan_.frames) {
    if (const int error = make_folder(plan_.frames->path); error != 0 && error != EEXIST) {
      return Failure("cannot make the folder " + quote_if_needed(plan_.frames->name) +
                     " (--frames): " + std::strerror(error));
    }
  }
  if (whole && plan_.contact_sheet) sheet_.emplace();
  if (whole && plan_.frames) {
    frames_.emplace(plan_.frames->path, frames_png_level, FrameFiles::default_threads(), plan_.still_size);
  }
  if (whole && plan_.still_size && !plan_.shots.empty()) still_.emplace(*plan_.still_size);  // --frames draws its own
  const int video_rate = video_sample_rate(plan_.video_format, plan_.video_fps);
  if (plan_.video && whole && survey_) {
    if (Failure f = start_parts(video_rate)) return f;
  } else if (plan_.video && whole) {
    video_.emplace(*plan_.video, plan_.video_format, video_rate, plan_.video_size, plan_.video_quality);
    if (Failure f = video_->start()) return f;
  } else if (plan_.video && role_ == Role::part) {
    part_picture_.emplace(video_picture(plan_.video_format, plan_.video_size));
  }
  if (plan_.frames || plan_.video) {
    const int frames_rate = plan_.frames ? plan_.fps : video_rate;
    const int rate = std::lcm(frames_rate, plan_.video ? video_rate : frames_rate);
    frame_step_ = static_cast<std::uint64_t>(rate / frames_rate);
    video_step_ = static_cast<std::uint64_t>(rate / (plan_.video ? video_rate : frames_rate));
    vh_.set_frame_rate(rate);
  }
  vh_.observer = this;
  machine_.scene_observer = this;
  machine_.system.poll_observer = this;
  machine_.player.entry_observer = this;
  return Failure();
}

void Renderer::mode_switched(ClockUnits t, const ScreenState& s) {
  if (started_) trace_.mode(t, s.mode == Mode::graphics, s.columns);
}

Checked<int> Renderer::play() {
  int status = 0;
  try {
    status = run_show(machine_);
    exited_ = true;
  } catch (const StopAfterScene&) {
    status = 0;
  } catch (const PartDone&) {
    return 0;
  } catch (const StopRun& stop) {
    return stop.failure;
  } catch (const ShowStalled& stalled) {
    // What the keys of the run asked for cannot end; anything else the show throws is
    // an internal failure, which leaves through the program's guard_main.
    return Failure(stalled.why);
  }
  trace_.exit(vh_.now(), status);
  return status;
}

std::vector<std::int16_t> Renderer::sound_until(ClockUnits until) {
  const std::vector<std::int16_t>& all = vh_.audio_until(until);
  const auto sample = [](ClockUnits t) {
    return static_cast<std::size_t>(static_cast<__int128>(t) * audio_rate_hz / units_per_second);
  };
  const std::size_t first = sample(clip_start_), end = std::min(all.size(), sample(until));
  if (!started_ || first >= end) return {};
  return std::vector<std::int16_t>(all.begin() + static_cast<std::ptrdiff_t>(first),
                                   all.begin() + static_cast<std::ptrdiff_t>(end));
}

Failure Renderer::write_outputs() {
  // The video's parts first: a stop signal while they go on leaves no output written.
  if (parts_encoder_) {
    if (Failure f = finish_parts()) return f;
  }
  if (frames_) {
    if (progress_) progress_->step("writing the last frames");
    if (Failure f = frames_->finish()) return f;
  }
  try {
    for (std::size_t i = 0; i < plan_.shots.size(); ++i) {
      if (plan_.shots[i].scene && *plan_.shots[i].scene == "end") take_shot(i);
    }
  } catch (StopRun& stop) {
    return std::move(stop.failure);
  }
  if (sheet_) {
    if (exited_) sheet_->program_ended(vh_.seconds(), machine_.screen.state);
    if (Failure f = sheet_->write(*plan_.contact_sheet)) return f;
  }
  const ClockUnits end = vh_.now();
  written_until_ = parts_encoder_ ? video_until() : end;
  if (plan_.audio) {
    if (Failure f = write_audio_file(*plan_.audio, plan_.audio_format, sound_until(end), audio_rate_hz)) return f;
  }
  if (video_) {
    const ClockUnits until = video_until();
    written_until_ = until;
    try {
      hold_final_screen(until);
    } catch (StopRun& stop) {
      return std::move(stop.failure);
    }
    if (progress_) progress_->step("encoding the last frames and joining the sound");
    video_->set_chapters(chapters(), until - clip_start_);
    const std::vector<std::int16_t> sound =
        plan_.video_format == VideoFormat::gif ? std::vector<std::int16_t>() : sound_until(until);
    if (Failure f = video_->finish(sound, audio_rate_hz, until - clip_start_)) return f;
  }
  if (plan_.trace) {
    if (Failure f = write_output(*plan_.trace, trace_.text())) return f;
  }
  if (plan_.text) {
    if (Failure f = write_output(*plan_.text, text_screen_utf8(machine_.screen.state, false))) return f;
  }
  return Failure();
}

std::vector<VideoChapter> Renderer::chapters() const {
  // From the video's first frame, which may come a little after its first scene starts.
  std::vector<VideoChapter> list = scene_starts_;
  for (VideoChapter& c : list) c.start = std::max<ClockUnits>(c.start - clip_start_, 0);
  return list;
}

ClockUnits Renderer::video_until() const {
  // The screen the exit left, held; a run cut by --stop-after ends where it was cut.
  return vh_.now() + (exited_ ? plan_.hold_seconds * units_per_second : 0);
}

Failure Renderer::run_alone() {
  if (Failure f = set_up()) return f;
  Checked<int> played = play();
  if (!played.ok()) return played.failure();
  written_until_ = vh_.now();
  if (plan_.video && started_) {
    written_until_ = video_until();
    try {
      hold_final_screen(written_until_);
    } catch (const PartDone&) {
    } catch (StopRun& stop) {
      return std::move(stop.failure);
    }
  }
  return Failure();
}

VideoSurvey Renderer::survey() {
  VideoSurvey found;
  found.frames = video_frames_;
  if (plan_.video && plan_.video_format != VideoFormat::gif) found.sound = sound_until(written_until_);
  return found;
}

Failure Renderer::start_parts(int fps) {
  const FramePicture picture = video_picture(plan_.video_format, plan_.video_size);
  const PartPlan parts =
      part_plan(plan_.video_format, plan_.video_quality, picture.width(), picture.height(), survey_->frames, fps);
  parts_encoder_ = std::make_unique<FfmpegEncoder>(*plan_.video, plan_.video_format, plan_.video_quality, fps,
                                                   picture.width(), picture.height(), parts.parts, parts.threads);
  if (Failure f = parts_encoder_->start()) return f;
  if (Failure f = parts_encoder_->encode_sound(survey_->sound, audio_rate_hz)) return f;
  survey_->sound = {};
  parts_sent_ = std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(parts.parts));
  part_failures_.resize(static_cast<std::size_t>(parts.parts));
  parts_running_ = parts.at_once;
  for (int k = 0; k < parts.at_once; ++k) part_threads_.emplace_back([this, fps] { make_parts(fps); });
  return Failure();
}

void Renderer::make_parts(int fps) {
  Plan quiet = plan_;
  quiet.quiet = true;
  // The parts meet at whole seconds: a part's length is then exact in every container's
  // time base, and the join puts each frame at its own moment.
  const std::uint64_t n = parts_encoder_->parts(), second = static_cast<std::uint64_t>(fps);
  const auto boundary = [&](std::uint64_t k) {
    if (k == n) return survey_->frames;
    return std::min(survey_->frames, (survey_->frames * k / n + second / 2) / second * second);
  };
  for (std::size_t k = next_part_++; k < n && !abandon_parts_; k = next_part_++) {
    Failure& failed = part_failures_[k];
    failed = parts_encoder_->start_part(k);
    if (!failed) {
      VideoPart part{boundary(k), boundary(k + 1), &parts_encoder_->part(k), &parts_sent_[k], &abandon_parts_};
      failed = Renderer(quiet, Role::part, part).run_alone();
      if (failed.why() == part_abandoned) {
        part.pictures->stop();
        break;
      }
      // Its ffmpeg encodes its last frames; one that stopped taking frames says why.
      Failure encoded = parts_encoder_->end_part(k);
      if (encoded && (!failed || failed.why() == ffmpeg_stopped_taking_frames)) failed = std::move(encoded);
    }
    if (failed) {
      abandon_parts_ = true;  // the first fault ends every part
      break;
    }
  }
  --parts_running_;
}

Failure Renderer::finish_parts() {
  // The parts' progress while they go on, as the show time their frames have reached.
  const double first = seconds_from_units(clip_start_);
  const double fps = static_cast<double>(video_sample_rate(plan_.video_format, plan_.video_fps));
  const std::size_t parts = parts_encoder_->parts();
  const std::string what = parts == 1 ? std::string("the video") : "the video in " + std::to_string(parts) + " parts";
  while (parts_running_ > 0) {
    if (progress_) {
      std::uint64_t sent = 0;
      for (std::size_t k = 0; k < parts; ++k) sent += parts_sent_[k].load(std::memory_order_relaxed);
      progress_->show(first + static_cast<double>(sent) / fps, what.c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::thread& t : part_threads_) t.join();
  part_threads_.clear();
  // The first part's own fault; the parts it ended say only that they were abandoned.
  for (Failure& f : part_failures_) {
    if (f && f.why() != part_abandoned) return std::move(f);
  }
  if (progress_) progress_->step("joining the video's parts and the sound");
  parts_encoder_->set_chapters(chapters(), video_until() - clip_start_);
  return parts_encoder_->finish({}, audio_rate_hz, 0);
}

namespace {

// A file's size, when it is one.
std::optional<std::uint64_t> file_size(const std::string& path) {
  const FileFacts file = look_at(path, true);
  if (file.kind != FileFacts::Kind::regular) return std::nullopt;
  return file.size;
}

// "NAME (12.3 MB)", or where it went when it is no file of its own.
std::string output_text(const OutputTarget& target, const char* option) {
  if (target.kind == OutputTarget::Kind::descriptor) {
    return std::string(option) + (target.descriptor == 1 ? " to standard output" : " to standard error");
  }
  const std::optional<std::uint64_t> size = file_size(target.path);
  return quote_if_needed(target.name) + (size ? " (" + size_text(*size) + ")" : "");
}

}  // namespace

std::string Renderer::written() const {
  std::vector<std::string> parts;
  if (plan_.video) parts.push_back(output_text(*plan_.video, "--video"));
  if (plan_.audio) parts.push_back(output_text(*plan_.audio, "--audio"));
  if (frames_) {
    parts.push_back(std::to_string(frames_written_) + (frames_written_ == 1 ? " frame in " : " frames in ") +
                    quote_if_needed(plan_.frames->name) + " (" + size_text(frames_->bytes()) + ")");
  }
  if (shots_written_ == 1) {
    for (std::size_t i = 0; i < plan_.shots.size(); ++i) {
      if (shot_taken_[i]) parts.push_back(output_text(plan_.shots[i].file, "--shot"));
    }
  } else if (shots_written_ > 1) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < plan_.shots.size(); ++i) {
      if (shot_taken_[i]) bytes += file_size(plan_.shots[i].file.path).value_or(0);
    }
    parts.push_back(std::to_string(shots_written_) + " stills (" + size_text(bytes) + ")");
  }
  if (plan_.contact_sheet) parts.push_back(output_text(*plan_.contact_sheet, "--contact-sheet"));
  if (plan_.trace) parts.push_back(output_text(*plan_.trace, "--trace"));
  if (plan_.text) parts.push_back(output_text(*plan_.text, "--text"));
  if (parts.empty()) return "nothing";
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  return text;
}

std::vector<std::string> Renderer::shots_not_taken() const {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < plan_.shots.size(); ++i) {
    if (shot_taken_[i]) continue;
    const Shot& s = plan_.shots[i];
    if (!s.scene && started_ && s.poll <= polls_before_start_) {
      lines.push_back(quote_if_needed(s.option) + " was not taken: poll " + std::to_string(s.poll) +
                      " came before --start " + *plan_.start);
      continue;
    }
    const std::string end = s.scene ? "the run ended at " + time_text(vh_.seconds()) + ", before " + *s.scene + " ended"
                                    : "the run ended after poll " + std::to_string(machine_.system.poll_count);
    lines.push_back(quote_if_needed(s.option) + " was not taken: " + end);
  }
  return lines;
}

std::vector<std::string> Renderer::keys_not_pressed() const {
  return keys_.not_pressed(vh_.now(), machine_.system.poll_count);
}

std::vector<std::string> Renderer::keys_lost() const {
  std::vector<std::string> lines;
  for (std::size_t first = 0, end = 0; first < keys_lost_.size(); first = end) {
    // The presses lost at one moment, each option named once with its count.
    std::vector<std::pair<std::size_t, int>> options;
    for (end = first; end < keys_lost_.size() && keys_lost_[end].at == keys_lost_[first].at; ++end) {
      const std::string& option = plan_.keys[keys_lost_[end].key].option;
      const auto same = std::find_if(options.begin(), options.end(),
                                     [&](const auto& o) { return plan_.keys[o.first].option == option; });
      if (same == options.end()) {
        options.emplace_back(keys_lost_[end].key, 1);
      } else {
        ++same->second;
      }
    }
    constexpr std::size_t named = 3;
    std::string keys;
    for (std::size_t i = 0; i < std::min(options.size(), named); ++i) {
      keys += (i > 0 ? ", " : "") + quote_if_needed(plan_.keys[options[i].first].option);
      if (options[i].second > 1) keys += " (" + std::to_string(options[i].second) + " presses)";
    }
    if (options.size() > named) keys += " and " + std::to_string(options.size() - named) + " more";
    const KeyPress& k = plan_.keys[keys_lost_[first].key].press;
    const std::string moment =
        k.seconds ? time_text(seconds_from_units(keys_lost_[first].at)) : "poll " + std::to_string(k.poll);
    lines.push_back(keys + " found the keyboard queue full at " + moment + ": lost (it holds " +
                    std::to_string(KeyQueue::capacity) + " keys)");
  }
  return lines;
}

int Renderer::run(std::FILE* err) {
  const auto report = [err](const std::string& line) { vespera::report(render_program, line, err); };
  if (Failure f = set_up()) {
    report(f.why());
    return 1;
  }
  Checked<int> played = play();
  if (progress_) progress_->clear();
  if (!vh_.error_text().empty()) std::fputs(vh_.error_text().c_str(), err);
  if (!played.ok()) {
    if (!ending_signal_received()) report(played.failure().why());
    return 1;
  }
  if (!started_) {
    report("the run ended at " + time_text(vh_.seconds()) + ", before --start " + *plan_.start +
           " started: nothing is written");
    return 1;
  }
  Failure written_out = write_outputs();
  if (progress_) progress_->clear();
  if (written_out) {
    if (!ending_signal_received()) report(written_out.why());
    return 1;
  }
  for (const std::string& line : keys_lost()) report(line);
  for (const std::string& line : keys_not_pressed()) report(line);
  const std::vector<std::string> missed = shots_not_taken();
  for (const std::string& line : missed) report(line);
  if (progress_) progress_->finished(written(), seconds_from_units(written_until_ - clip_start_));
  return missed.empty() ? played.value() : 1;
}

int render(const Plan& plan) {
  int status = 0;
  {
    Renderer renderer(plan);
    const bool in_parts = plan.video && plan.video_format != VideoFormat::gif;
    if (!plan.quiet || in_parts) {
      // The show is deterministic and renders in milliseconds without outputs: a first
      // run tells how long this one will be, and how many frames its video has.
      Renderer survey(plan, Renderer::Role::survey);
      if (!survey.run_alone()) {
        renderer.expect_length(survey.end_seconds());
        if (in_parts) renderer.make_video_in_parts(survey.survey());
      }
    }
    if (!ending_signal_received()) status = renderer.run(stderr);
  }
  // The renderer is gone, and with it ffmpeg and every temporary file.
  end_by_ending_signal();
  return status;
}

}  // namespace vespera
