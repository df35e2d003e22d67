#pragma once
// What a render tells while it runs, on standard error: on a terminal one line redrawn in
// place with the rate and the time left; in a log (standard error not a terminal) plain
// lines, at most one every few seconds; and at the end one line saying what was written,
// how large it is and how long it took.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace vespera {

// A log gets a line at most this often: a 2160p render of many minutes is a few dozen.
inline constexpr double progress_log_seconds = 5.0;

// Sizes and times as the lines give them: "14.2 MB", "12.3 s", "2 min 05 s".
std::string size_text(std::uint64_t bytes);
std::string duration_text(double seconds);

class Progress {
 public:
  // clock: seconds on a steady clock (tests give their own).
  Progress(std::FILE* out, bool terminal, std::function<double()> clock = {});

  // The show time the run will end at; 0 when it is not known.
  void expect(double show_seconds) { expected_ = show_seconds; }
  // So much of the show is rendered, in this scene; a new scene is shown at once.
  void show(double seconds, const char* scene);
  // After the show: what is being done now ("joining the picture and the sound").
  void step(const std::string& what);
  // The terminal's line is wiped, for a report below it.
  void clear();
  // The last line: what was written (a list of names with sizes), of so many seconds of
  // show (the clip from --start, with its hold).
  void finished(const std::string& written, double seconds);

  double elapsed() const;

 private:
  // Is a line due now? On a terminal, force redraws it at once.
  bool due(bool force) const;
  void put(const char* terminal_line, const char* log_line);

  std::FILE* out_;
  bool terminal_;
  std::function<double()> clock_;
  double start_ = 0;
  double last_line_ = -1;  // when the last line was put; -1: none yet
  double expected_ = 0;
  const char* scene_ = nullptr;  // the scene names are the show's own, never freed
  bool drawn_ = false;           // a terminal line waits to be wiped
};

}  // namespace vespera
