/*
 * Turns the show time rendered so far into a throttled progress line, and words the closing
 * report. Both show() and step() ask due() whether a line may go out; put() then stamps the time
 * and either redraws the terminal's line or reports a log line. The stamp, the last scene and the
 * drawn flag carry over between calls, so clear() must run before other text follows a drawn line.
 */
#include "render/progress.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/guard_main.hpp"

namespace vespera {
namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string formatted(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The terminal's line is redrawn at most this often, and at once for a new scene.
constexpr double terminal_seconds = 0.1;
// The rate is told once it means something.
constexpr double rate_after_seconds = 1.0;

}  // namespace

// Units are decimal: 999 stays an exact count, 14,200,000 becomes 14.2 MB.
std::string size_text(std::uint64_t bytes) {
  const auto b = static_cast<double>(bytes);
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  if (b < 1e6) return formatted("%.1f kB", b / 1e3);
  if (b < 1e9) return formatted("%.1f MB", b / 1e6);
  return formatted("%.2f GB", b / 1e9);
}

namespace {

// Into a buffer: the progress line is made without allocating, as the show runs.
void format_duration(char* text, std::size_t size, double seconds) {
  // From 59.95 up, one decimal would print 60.0 s, so minutes take over: 59.97 gives 1 min 00 s.
  if (seconds < 59.95) {
    std::snprintf(text, size, "%.1f s", seconds);
    return;
  }
  const long whole = std::lround(seconds);
  std::snprintf(text, size, "%ld min %02ld s", whole / 60, whole % 60);
}

}  // namespace

std::string duration_text(double seconds) {
  char text[48];
  format_duration(text, sizeof text, seconds);
  return text;
}

// start_ is read through clock_, so clock_ must stay declared before it in the class.
Progress::Progress(std::FILE* out, bool terminal, std::function<double()> clock)
    : out_(out), terminal_(terminal), clock_(clock ? std::move(clock) : steady_seconds), start_(clock_()) {}

double Progress::elapsed() const { return clock_() - start_; }

bool Progress::due(bool force) const {
  if (last_line_ < 0) return true;
  const double since = elapsed() - last_line_;
  if (terminal_) return force || since >= terminal_seconds;
  // In a log, force is ignored: even a new scene waits out the interval.
  return since >= progress_log_seconds;
}

void Progress::put(const char* terminal_line, const char* log_line) {
  last_line_ = elapsed();
  if (terminal_) {
    std::fprintf(out_, "\r\x1b[K%s", terminal_line);
    drawn_ = true;
  } else {
    report(render_program, log_line, out_);
  }
  // The terminal line has no newline, so without the flush it could sit in the buffer.
  std::fflush(out_);
}

void Progress::show(double seconds, const char* scene) {
  // Called at every frame: nothing is made unless a line is due.
  const bool new_scene = scene_ == nullptr || std::strcmp(scene_, scene) != 0;
  scene_ = scene;
  if (!due(new_scene)) return;
  // Capped, since the show may run past the expected end; 0 while that is unknown.
  const int percent = expected_ > 0 ? std::min(100, static_cast<int>(100 * seconds / expected_)) : 0;
  char of[64];
  if (expected_ > 0) {
    std::snprintf(of, sizeof of, "%.1f of %.1f s", seconds, expected_);
  } else {
    std::snprintf(of, sizeof of, "%.1f s", seconds);
  }
  // The rate once it means something, and the time left at that rate.
  char rate[96] = "";
  const double wall = elapsed();
  if (wall >= rate_after_seconds && seconds > 0) {
    const double per_second = seconds / wall;
    const int n = std::snprintf(rate, sizeof rate, "%.1fx real time", per_second);
    // With 40 s of 120 s shown after 10 s, the rate is 4.0x and 80 / 4 gives 20.0 s left.
    if (expected_ > seconds && n > 0) {
      char left[48];
      format_duration(left, sizeof left, (expected_ - seconds) / per_second);
      std::snprintf(rate + n, sizeof rate - static_cast<std::size_t>(n), ", %s left", left);
    }
  }
  char terminal_line[256], log_line[256];
  std::snprintf(terminal_line, sizeof terminal_line, "[%3d%%] %s  %s%s%s", percent, scene, of, *rate ? "  " : "", rate);
  std::snprintf(log_line, sizeof log_line, "%d%% %s, %s of the show%s%s", percent, scene, of, *rate ? ", " : "", rate);
  put(terminal_line, log_line);
}

void Progress::step(const std::string& what) {
  // In a log, a step that comes within the interval after the last line is dropped, not delayed.
  if (due(true)) put(("[100%] " + what).c_str(), what.c_str());
}

void Progress::clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

void Progress::finished(const std::string& written, double seconds) {
  clear();
  const double wall = elapsed();
  std::string line = "wrote " + written + " in " + duration_text(wall);
  // A zero wall time would divide by zero, so the rate is then left out.
  if (seconds > 0 && wall > 0) line += formatted(", %.1fx real time", seconds / wall);
  report(render_program, line, out_);
}

}  // namespace vespera
