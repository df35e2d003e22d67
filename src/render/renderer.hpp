#pragma once
// The Renderer: runs the show on the virtual host and writes what the plan asks for.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual/virtual_host.hpp"
#include "render/contact_sheet.hpp"
#include "render/failure.hpp"
#include "render/ffmpeg_encoder.hpp"
#include "render/frame_files.hpp"
#include "render/frame_picture.hpp"
#include "render/plan.hpp"
#include "render/png_writer.hpp"
#include "render/progress.hpp"
#include "render/trace.hpp"
#include "render/video.hpp"
#include "sequence/intro.hpp"

namespace vespera {

// A part of the video made by a renderer of its own, beside the others: the video's
// frames [first, end), counted from its first, sent to the part's ffmpeg.
struct VideoPart {
  std::uint64_t first = 0, end = 0;
  FfmpegPictures* pictures = nullptr;
  std::atomic<std::uint64_t>* sent = nullptr;  // frames sent so far, for the progress
  const std::atomic<bool>* abandon = nullptr;  // the whole run has ended: stop
};

// What the video is: its frames and sound, known from a first run before the outputs'.
struct VideoSurvey {
  std::uint64_t frames = 0;
  std::vector<std::int16_t> sound;
};

class Renderer final : public SceneObserver, public PollObserver, public EntryObserver, public VirtualHostObserver {
 public:
  // A whole run writes every output; a survey only counts the video's frames and makes
  // its sound; a part draws and sends its part of the video alone.
  enum class Role : std::uint8_t { whole, survey, part };
  explicit Renderer(Plan plan, Role role = Role::whole, VideoPart part = {});
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The three steps of a run. Set-up makes the frames folder and starts ffmpeg.
  Failure set_up();
  // Plays the show: its exit status, or the first fault (an output that could not be
  // written, a stop signal, an internal failure), which ends the run there.
  Checked<int> play();
  // The outputs of the end: stills, sound, video, trace and text.
  Failure write_outputs();
  // The shots not taken and the keys not pressed, one line each.
  std::vector<std::string> shots_not_taken() const;
  std::vector<std::string> keys_not_pressed() const;
  // The keys that found the keyboard queue full: one line for each moment that lost any.
  std::vector<std::string> keys_lost() const;

  // All three, reported on err: the exit status.
  int run(std::FILE* err);

  // The show time the run will end at, for the progress display.
  void expect_length(double seconds) {
    if (progress_) progress_->expect(seconds);
  }
  // The video made in parts side by side, from what a survey found (before set_up).
  void make_video_in_parts(VideoSurvey survey) { survey_ = std::move(survey); }
  // A survey's or a part's run: the show, then the hold; a survey's findings.
  Failure run_alone();
  VideoSurvey survey();
  // Where the outputs end: the run's end, or the video's after its hold.
  double end_seconds() const { return seconds_from_units(written_until_); }
  double show_seconds() const { return vh_.seconds(); }
  VirtualHost& host() { return vh_; }  // for tests that change the host's limits

  void scene_started(const char* name) override;
  void scene_ended(const char* name) override;
  void before_poll(std::uint64_t n) override;
  void after_poll(std::uint64_t n, const KeyString& key) override;
  void entry_started(const NoteEntry& e) override;
  void frame_due(std::uint64_t tick, ClockUnits at) override { frame(tick, at); }
  void mode_switched(ClockUnits t, const ScreenState& screen) override;
  void key_lost(const ScriptedKey& key) override { keys_lost_.push_back({key.tag, key.at}); }

 private:
  void take_shot(std::size_t index);
  // held: a frame of the hold after the exit, for the video alone.
  void frame(std::uint64_t tick, ClockUnits at, bool held = false);
  // The frames after the exit up to `until`: the screen it left, which no frame before it
  // shows whole (the farewell's last line is printed after the last moment sampled).
  void hold_final_screen(ClockUnits until);
  // A part's frame: drawn and sent when it is one of the part's.
  void part_frame(std::uint64_t index, const ScreenState& s);
  Failure write_still(const ScreenState& s, OutputFile& out);
  void stop_if_asked() const;
  void show_progress();
  // --start's scene has started: from here on the outputs are written.
  void begin_outputs(const char* scene);
  // The sound from the first instant written up to `until`: made from the beginning, so
  // that from --start it goes on as it sounds in the whole run; past the exit, silence.
  std::vector<std::int16_t> sound_until(ClockUnits until);
  // The files written, with their sizes, for the last line.
  std::string written() const;
  // The end of the video: the exit, and the hold after it.
  ClockUnits video_until() const;
  // The video's chapters: the scenes started, from its first frame.
  std::vector<VideoChapter> chapters() const;
  // The video's parts: started at set-up, on a few threads that take them in turn;
  // joined at the end.
  Failure start_parts(int fps);
  void make_parts(int fps);  // a part-making thread's own: parts in turn until none is left
  Failure finish_parts();

  Plan plan_;
  KeySchedule keys_;
  VirtualHost vh_;
  Host host_ = vh_.host();
  Machine machine_{host_};
  Trace trace_;
  std::optional<FrameFiles> frames_;
  std::optional<ContactSheet> sheet_;
  bool scene_open_ = false;  // scene_ has started and not ended
  std::optional<VideoWriter> video_;
  std::optional<FramePicture> still_;              // --size's stills and frames
  std::uint64_t frame_step_ = 1, video_step_ = 1;  // host frames per frame of --frames, of --video
  std::vector<bool> shot_taken_;
  struct LostKey {
    std::size_t key = 0;  // in plan_.keys
    ClockUnits at = 0;
  };
  std::vector<VideoChapter> scene_starts_;  // at show time, from --start on
  std::vector<LostKey> keys_lost_;
  const char* scene_ = "";
  // Without --start, everything is written from the beginning.
  bool started_ = true;
  ClockUnits clip_start_ = 0;                   // the first instant written
  std::optional<std::uint64_t> first_frame_{};  // the number of the first frame written
  std::uint64_t polls_before_start_ = 0;
  std::uint64_t frames_written_ = 0;  // of --frames
  std::size_t shots_written_ = 0;
  ClockUnits written_until_ = 0;  // the end of the outputs: the run's, or the video's hold
  bool exited_ = false;           // the show ended by the program's exit, not by --stop-after
  std::optional<Progress> progress_;
  Role role_;
  VideoPart part_;
  std::optional<FramePicture> part_picture_;  // a part's frames, drawn
  std::uint64_t video_frames_ = 0;            // a survey's or a part's, counted
  std::optional<VideoSurvey> survey_;         // the video in parts
  std::unique_ptr<FfmpegEncoder> parts_encoder_;
  std::vector<std::thread> part_threads_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> parts_sent_;
  std::vector<Failure> part_failures_;  // each part's own
  std::atomic<std::size_t> next_part_{0};
  std::atomic<int> parts_running_{0};  // the threads making parts
  std::atomic<bool> abandon_parts_{false};
};

// Renders what the plan asks for, with the progress display (unless quiet) and the
// reports on standard error: the exit status. A stop signal ends the run with its
// temporaries removed and then ends the process by that signal.
int render(const Plan& plan);

}  // namespace vespera
