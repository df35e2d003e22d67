// Arbitrary argument vectors to vespera-render's command line: a plan whose every value
// is in range, a text to print, or one line saying why not; no file or folder made, no
// crash, and the same answer every time.
//
// Input: the arguments, separated by NUL bytes. The command line is read in a folder of
// the target's own holding a few files, folders, links and a FIFO, which must stay as
// they are. Vectors that name files outside it (an
// absolute path other than /dev/... or /proc/self/..., or "..") are skipped, so that a
// fault that did write could not reach the rest of the machine.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/quoting.hpp"
#include "base/speed_range.hpp"
#include "check.hpp"
#include "render/frame_picture.hpp"
#include "render/plan.hpp"
#include "render/video_format.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

using fuzz::finding;

constexpr std::size_t max_arguments = 40;

std::string folder;  // where the target runs

bool stays_in_folder(std::string_view argument) {
  if (argument.find("..") != std::string_view::npos) return false;
  for (std::size_t at = 0; (at = argument.find('/', at)) != std::string_view::npos; ++at) {
    if (at > 0 && argument[at - 1] != '=') continue;
    const std::string_view path = argument.substr(at);
    if (!path.starts_with("/dev/") && !path.starts_with("/proc/self/")) return false;
  }
  return true;
}

// What the folder holds, each entry with its kind, size and link target: the
// fixtures, and whatever a fault made.
std::string folder_listing(const std::string& at = folder) {
  std::vector<std::string> entries;
  if (DIR* d = opendir(at.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = at + "/" + name;
      struct stat st {};
      lstat(path.c_str(), &st);
      std::string entry = name + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
      if (S_ISDIR(st.st_mode)) entry += " {" + folder_listing(path) + "}";
      if (S_ISLNK(st.st_mode)) {
        char to[256] = {};
        if (readlink(path.c_str(), to, sizeof to - 1) > 0) entry += " -> " + std::string(to);
      }
      entries.push_back(entry);
    }
    closedir(d);
  }
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& e : entries) out += e + "; ";
  return out;
}

std::string fixtures;  // the listing as the target made it

// Names that give the checks something to find: files, a folder with a frame in it,
// links to each, a dangling link, a loop of links, a FIFO, and a folder no one may
// write (which root still may).
void make_fixtures() {
  auto file = [](const char* name) {
    if (std::FILE* f = std::fopen(name, "wb")) {
      std::fputs("fixture", f);
      std::fclose(f);
    }
  };
  mkdir("d", 0777);
  file("f.png");
  file("f.txt");
  file("d/frame-000001.png");
  symlink("f.png", "link.png");
  symlink("d", "dirlink");
  symlink("missing/x.txt", "dangling.txt");
  symlink("loop2", "loop1");
  symlink("loop1", "loop2");
  mkfifo("fifo", 0666);
  mkdir("locked", 0555);
}

std::string shown(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& a : arguments) out += " '" + a + "'";
  return out;
}

bool same(const Request& a, const Request& b) {
  if (a.kind != b.kind || a.text != b.text) return false;
  const Plan &p = a.plan, &q = b.plan;
  return p.shots.size() == q.shots.size() && p.keys.size() == q.keys.size() && p.stop_after == q.stop_after &&
         p.start == q.start && p.fps == q.fps && p.video_fps == q.video_fps && p.hold_seconds == q.hold_seconds &&
         p.speed == q.speed && p.quiet == q.quiet && p.video_format == q.video_format && p.video_size == q.video_size &&
         p.still_size == q.still_size && p.audio_format == q.audio_format &&
         p.frames.has_value() == q.frames.has_value() && p.video.has_value() == q.video.has_value() &&
         p.audio.has_value() == q.audio.has_value() && p.trace.has_value() == q.trace.has_value() &&
         p.text.has_value() == q.text.has_value() && p.contact_sheet.has_value() == q.contact_sheet.has_value();
}

// A size text accepted is one of the names or W x H in plain decimal digits, read as
// their value: no blank, sign or other byte skipped, no number wrapped.
void check_size_text(const std::string& text, const std::string& args) {
  std::string why;
  const std::optional<FrameSize> size = frame_size_of(text, why);
  if (!size) return;
  for (const NamedFrameSize& n : named_frame_sizes) {
    if (text == n.name) return;
  }
  const std::size_t x = text.find('x');
  auto value_of = [](std::string_view digits) {
    std::uint64_t v = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9' || v > 1'000'000) return std::uint64_t{0};
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
  };
  const std::string_view t = text;
  FUZZ_REQUIRE(x != std::string::npos && value_of(t.substr(0, x)) == static_cast<std::uint64_t>(size->width) &&
                   value_of(t.substr(x + 1)) == static_cast<std::uint64_t>(size->height),
               "--size " + in_quotes(text) + " read as " + std::to_string(size->width) + "x" +
                   std::to_string(size->height) + ":" + args);
}

bool scaling_known(Scaling s) { return s == Scaling::sharp || s == Scaling::nearest || s == Scaling::smooth; }

// A size within the frame limits, in a look there is.
void check_size(const FrameSize& size, const char* what, const std::string& args) {
  FUZZ_REQUIRE(
      size.width >= 16 && size.height >= 16 && size.width <= largest_frame_side && size.height <= largest_frame_side,
      std::string(what) + " of " + std::to_string(size.width) + "x" + std::to_string(size.height) + ":" + args);
  FUZZ_REQUIRE(scaling_known(size.scaling), std::string(what) + " in a look of none:" + args);
}

// The video's size as its format takes it: the master at the screen's own raster, a GIF
// the 4:3 picture alone and nearest, the site formats in whole 2x2 colour blocks.
void check_video(const Plan& p, const std::string& args) {
  const FrameSize& v = p.video_size;
  check_size(v, "a video", args);
  FUZZ_REQUIRE(p.video_fps >= 1 && p.video_fps <= 1000, "a video at " + std::to_string(p.video_fps) + " fps:" + args);
  switch (p.video_format) {
    case VideoFormat::mkv:
      FUZZ_REQUIRE(v.width == 640 && v.height == 400, "a .mkv master not at 640x400:" + args);
      break;
    case VideoFormat::gif:
      FUZZ_REQUIRE(v.scaling == Scaling::nearest, "a GIF scaled otherwise than nearest:" + args);
      FUZZ_REQUIRE(std::abs(v.width * 3 - v.height * 4) <= 4, "a GIF not 4:3:" + args);
      break;
    case VideoFormat::mp4:
    case VideoFormat::webm:
      FUZZ_REQUIRE(v.width % 2 == 0 && v.height % 2 == 0, "a site video of an odd size:" + args);
      break;
  }
}

// Nothing before --start is written: a run stopped, or a still taken, before it could not
// be made.
void check_start(const Plan& p, const std::string& args) {
  const std::optional<std::size_t> start = find_scene(*p.start);
  FUZZ_REQUIRE(start.has_value(), "--start at no scene:" + args);
  if (p.stop_after) {
    FUZZ_REQUIRE(*find_scene(*p.stop_after) >= *start, "--stop-after before --start:" + args);
  }
  for (const Shot& s : p.shots) {
    if (s.scene && *s.scene != "end") {
      FUZZ_REQUIRE(*find_scene(*s.scene) >= *start, "a shot of a scene before --start:" + args);
    }
  }
}

void check_plan(const Plan& p, const std::string& args) {
  FUZZ_REQUIRE(p.fps >= 1 && p.fps <= 1000, "--fps " + std::to_string(p.fps) + " accepted:" + args);
  FUZZ_REQUIRE(p.hold_seconds >= 0 && p.hold_seconds <= largest_hold_seconds,
               "--hold " + std::to_string(p.hold_seconds) + " accepted:" + args);
  if (p.stop_after) FUZZ_REQUIRE(find_scene(*p.stop_after).has_value(), "--stop-after at no scene:" + args);
  // An option that shapes no output asked for is refused, not ignored (as far as the plan
  // shows that it was given).
  const bool begins = p.frames || p.video || p.audio || p.trace || !p.shots.empty();
  FUZZ_REQUIRE(!p.start || begins, "--start with nothing that begins there:" + args);
  FUZZ_REQUIRE(!p.still_size || p.frames || !p.shots.empty() || (p.video && p.video_format != VideoFormat::mkv),
               "--size with nothing sized:" + args);
  FUZZ_REQUIRE(p.hold_seconds == default_hold_seconds || p.video, "--hold without --video:" + args);
  FUZZ_REQUIRE(p.fps == default_frames_fps || p.frames || p.video, "--fps without --frames or --video:" + args);
  FUZZ_REQUIRE(p.video_quality == default_video_quality ||
                   (p.video && (p.video_format == VideoFormat::mp4 || p.video_format == VideoFormat::webm)),
               "--quality without a .mp4 or .webm:" + args);
  FUZZ_REQUIRE(p.video_quality == VideoQuality::web || p.video_quality == VideoQuality::upload ||
                   p.video_quality == VideoQuality::lossless,
               "a --quality of no kind:" + args);
  if (p.start) check_start(p, args);
  if (p.still_size) check_size(*p.still_size, "a still", args);
  if (p.video) check_video(p, args);
  FUZZ_REQUIRE(p.speed >= slowest_speed && p.speed <= fastest_speed,
               "--speed " + std::to_string(p.speed) + " accepted:" + args);
  std::vector<const OutputTarget*> outputs;
  for (const Shot& s : p.shots) {
    FUZZ_REQUIRE(s.scene.has_value() != (s.poll > 0), "a shot at neither a scene nor a poll:" + args);
    outputs.push_back(&s.file);
  }
  for (const PlannedKey& k : p.keys) {
    const KeyPress& press = k.press;
    FUZZ_REQUIRE(press.seconds.has_value() != (press.poll > 0), "a key at neither a time nor a poll:" + args);
    if (press.seconds) {
      FUZZ_REQUIRE(std::isfinite(*press.seconds) && *press.seconds >= 0 && *press.seconds <= 3600,
                   "a key at " + std::to_string(*press.seconds) + " s:" + args);
    }
  }
  for (const auto* o : {&p.frames, &p.video, &p.audio, &p.trace, &p.text, &p.contact_sheet}) {
    if (o->has_value()) outputs.push_back(&**o);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputTarget& t = *outputs[i];
    FUZZ_REQUIRE(!t.name.empty() && !t.identity.empty(), "an output without a name:" + args);
    FUZZ_REQUIRE(t.kind != OutputTarget::Kind::descriptor || t.descriptor == 1 || t.descriptor == 2,
                 "an output to descriptor " + std::to_string(t.descriptor) + ":" + args);
    for (std::size_t j = 0; j < i; ++j) {
      FUZZ_REQUIRE(outputs[j]->identity != t.identity, "two outputs to " + t.identity + ":" + args);
    }
  }
  if (p.video) FUZZ_REQUIRE(p.video->kind == OutputTarget::Kind::replaced, "a video to a device:" + args);
}

}  // namespace
}  // namespace vespera

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/vespera-fuzz-options-XXXXXX";
  if (mkdtemp(name) == nullptr) vespera::fuzz::finding("no folder to run in");
  vespera::folder = name;
  char started_in[4096];
  if (getcwd(started_in, sizeof started_in) == nullptr || chdir(name) != 0) vespera::fuzz::finding("no folder");
  vespera::make_fixtures();
  if (chdir(started_in) != 0) vespera::fuzz::finding("cannot change folder back");
  vespera::fixtures = vespera::folder_listing();
  std::atexit([] { std::system(("rm -rf '" + vespera::folder + "'").c_str()); });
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
  for (const std::string& a : arguments) {
    if (!stays_in_folder(a)) return -1;  // not kept in the corpus
  }
  const std::string args = shown(arguments);
  for (const std::string& a : arguments) check_size_text(a.substr(a.find('=') + 1), args);
  // In the target's own folder while the command line is read; libFuzzer's own files
  // are named relative to where it started.
  char started_in[4096];
  if (getcwd(started_in, sizeof started_in) == nullptr || chdir(folder.c_str()) != 0) finding("cannot change folder");
  Request request;
  try {
    request = read_command_line(arguments);
  } catch (const std::exception& e) {
    finding(std::string("an exception left the command line: ") + e.what() + ":" + args);
  }
  const Request again = read_command_line(arguments);
  if (chdir(started_in) != 0) finding("cannot change folder back");
  FUZZ_REQUIRE(folder_listing() == fixtures,
               "reading the command line changed its folder to " + folder_listing() + " from " + fixtures + ":" + args);
  switch (request.kind) {
    case Request::Kind::refuse:
      FUZZ_REQUIRE(request.exit_status() == 2, "a refusal without status 2:" + args);
      // One line: a name's control characters are escaped.
      FUZZ_REQUIRE(!request.text.empty() && std::none_of(request.text.begin(), request.text.end(),
                                                         [](char c) { return c >= 0 && c < 0x20; }),
                   "a refusal not on one line: '" + request.text + "':" + args);
      break;
    case Request::Kind::print:
      FUZZ_REQUIRE(request.exit_status() == 0 && !request.text.empty() && request.text.back() == '\n',
                   "a text to print that is no lines:" + args);
      break;
    case Request::Kind::render:
      FUZZ_REQUIRE(request.exit_status() == 0, "a render without status 0:" + args);
      check_plan(request.plan, args);
      break;
  }
  // Nothing but the arguments decides: the same vector, the same answer.
  FUZZ_REQUIRE(same(request, again), "a second reading answered otherwise:" + args);
  return 0;
}
