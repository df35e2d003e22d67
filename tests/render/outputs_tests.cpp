// vespera-render's outputs and their faults: special files, links and standard output,
// what the check refuses, the first write error, a stop signal during a video, shots and
// keys never reached, and the messages that say so.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/render_run.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

using test::binary;
using test::lines_of;
using test::listing;
using test::render;
using test::Scratch;

// A stand-in for ffmpeg at DIR/bin/ffmpeg, the shell script given: false when it cannot be written.
bool put_stand_in_ffmpeg(const std::string& dir, const char* script) {
  mkdir((dir + "/bin").c_str(), 0777);
  const std::string path = dir + "/bin/ffmpeg";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  const bool written = std::fputs(script, f) >= 0;
  return std::fclose(f) == 0 && written && chmod(path.c_str(), 0755) == 0;
}

int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string last_line(const std::string& text) {
  const auto lines = lines_of(text);
  return lines.empty() ? std::string() : lines.back();
}

// Every pace factor the check takes runs the whole show; the others are refused there.
TEST(RenderSpeed, TheCheckTakesOnlySpeedsThatRunTheWholeShow) {
  Scratch tmp;
  for (const char* speed :
       {"0.02", "0.0239", "0.02399", "1e-9", "1e-12", "1e-300", "1000.5", "1e30", "nan", "inf", "0", "-1"}) {
    const auto r = render({"--quiet", "--speed", speed, "--trace", tmp / "t.jsonl"}, 60);
    EXPECT_EQ(r.status, 2) << speed << ": " << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("from 0.024 to 1000"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(listing(tmp.dir).empty());
  const auto normal = render({"--quiet", "--text", tmp / "farewell.txt"});
  ASSERT_EQ(normal.status, 0) << normal.err;
  for (const char* speed : {"0.024", "1000"}) {
    const auto r = render({"--quiet", "--speed", speed, "--trace", tmp / "t.jsonl", "--text", tmp / "t.txt"}, 120);
    ASSERT_EQ(r.status, 0) << speed << ": " << r.err;
    EXPECT_EQ(r.err, "") << speed;
    const std::string trace = test::read_file(tmp / "t.jsonl");
    EXPECT_NE(last_line(trace).find("\"event\":\"exit\",\"status\":0"), std::string::npos) << speed;
    EXPECT_NE(trace.find("\"name\":\"greetings_and_farewell\",\"phase\":\"start\""), std::string::npos) << speed;
    EXPECT_EQ(test::read_file(tmp / "t.txt"), test::read_file(tmp / "farewell.txt")) << speed << ": the farewell";
  }
}

// Devices, FIFOs and standard output are written as they are; a symlink stays a link.
TEST(RenderOutputs, SpecialFilesInPlaceSymlinksKeptAndDashForStandardOutput) {
  Scratch tmp;
  const std::vector<std::string> short_run = {"--quiet", "--stop-after", "opening_frame"};
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> args = short_run;
    args.insert(args.end(), more.begin(), more.end());
    return render(args);
  };
  ASSERT_EQ(run({"--trace", tmp / "plain.jsonl", "--text", tmp / "plain.txt", "--audio", tmp / "plain.wav"}).status, 0);
  const std::string trace = test::read_file(tmp / "plain.jsonl");
  ASSERT_FALSE(trace.empty());

  // A FIFO with its reader waiting.
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0666), 0);
  const int reader = open((tmp / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto r = run({"--trace", tmp / "fifo"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  close(reader);
  EXPECT_EQ(got, trace) << "the reader has the trace";
  struct stat st {};
  ASSERT_EQ(lstat((tmp / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still one";

  // A device, reached through a symlink: its fault is reported, the link stays.
  ASSERT_EQ(symlink("/dev/full", (tmp / "full").c_str()), 0);
  for (const std::string option : {"--trace", "--shot", "--contact-sheet", "--audio"}) {
    r = run({option, option == "--shot" ? "end=" + (tmp / "full") : tmp / "full"});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + (tmp / "full") + " (" + option + "): No space left on device"),
              std::string::npos)
        << r.err;
  }
  ASSERT_EQ(lstat((tmp / "full").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // A symlink to a regular file, relative, and one that dangles: their targets are written.
  std::system(("echo old > '" + (tmp / "real.jsonl") + "'").c_str());
  ASSERT_EQ(symlink("real.jsonl", (tmp / "link").c_str()), 0);
  ASSERT_EQ(symlink("made.txt", (tmp / "dangling").c_str()), 0);
  r = run({"--trace", tmp / "link", "--text", tmp / "dangling"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::read_file(tmp / "real.jsonl"), trace);
  EXPECT_EQ(test::read_file(tmp / "made.txt"), test::read_file(tmp / "plain.txt"));
  for (const char* link : {"link", "dangling"}) {
    ASSERT_EQ(lstat((tmp / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }

  // Standard output: "-", and a name that leads to it.
  for (const char* option : {"--trace", "--text", "--audio"}) {
    r = run({option, "-"});
    EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    const char* plain = std::string(option) == "--trace" ? "plain.jsonl" : option[2] == 't' ? "plain.txt" : "plain.wav";
    EXPECT_EQ(r.out, test::read_file(tmp / plain)) << option;
  }
  ASSERT_EQ(symlink("/dev/stdout", (tmp / "out").c_str()), 0);
  r = run({"--trace", tmp / "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, trace);
  ASSERT_EQ(lstat((tmp / "out").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Standard output a pipe, as in `vespera-render --trace /dev/stdout | ...`.
  const std::string command =
      "'" + binary("vespera-render") + "' --quiet --stop-after opening_frame --trace '" + (tmp / "out") + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  got.clear();
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) got.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(got, trace);
}

// Outputs that cannot be written are refused before the run: status 2, nothing made.
TEST(RenderOutputs, FoldersEmptyNamesAndOneFileTwiceAreRefusedAtTheCheck) {
  Scratch tmp;
  mkdir((tmp / "d.mp4").c_str(), 0777);
  mkdir((tmp / "d").c_str(), 0777);
  const std::vector<std::string> before = listing(tmp.dir);
  const std::vector<std::vector<std::string>> cases = {
      {"--trace", tmp / "d/"},
      {"--trace", tmp / "d"},
      {"--trace", "."},
      {"--audio", tmp / "d.mp4"},
      {"--trace", tmp / "x", "--text", tmp / "x"},
      {"--trace", tmp / "a.wav", "--audio", tmp / "a.wav"},
      {"--shot", "story_one=" + (tmp / "s.png"), "--shot", "end=" + (tmp / "s.png")},
      {"--audio", ""},
      {"--trace", ""},
      {"--text", ""},
      {"--frames", ""},
      {"--stop-after", ""},
      {"--frames", tmp / "newdir", "--key", "soon=esc"},
      {"--frames", tmp / "newdir", "--fps", "0"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), c.begin(), c.end());
    const auto r = render(args, 60);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(c) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_EQ(listing(tmp.dir), before) << testing::PrintToString(c);
  }
  if (test::have_program("ffmpeg")) {
    for (const auto& c : std::vector<std::vector<std::string>>{
             {"--video", tmp / "d.mp4"}, {"--video", ""}, {"--video", tmp / "v.mp4", "--trace", tmp / "v.mp4"}}) {
      const auto r = render(c, 60);
      EXPECT_EQ(r.status, 2) << testing::PrintToString(c) << r.err;
      EXPECT_EQ(listing(tmp.dir), before) << testing::PrintToString(c);
    }
  }
}

// Does a process other than except name the text on its command line (ffmpeg, a child)?
bool process_names(const std::string& text, pid_t except) {
  DIR* proc = opendir("/proc");
  bool found = false;
  while (const dirent* e = proc ? readdir(proc) : nullptr) {
    if (std::string(e->d_name).find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::to_string(except) == e->d_name) continue;
    std::string cmdline = test::read_file("/proc/" + std::string(e->d_name) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    if (cmdline.find(text) != std::string::npos) found = true;
  }
  if (proc) closedir(proc);
  return found;
}

TEST(RenderSignals, AStopSignalDuringVideoRemovesTheTemporariesAndStopsFfmpeg) {
  if (!test::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed (scripts/test installs it)";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    Scratch tmp;
    test::Process p({binary("vespera-render"), "--quiet", "--video", tmp / "v.mp4", "--audio", tmp / "a.wav"}, {});
    // Until ffmpeg has its file, and a little longer so that it is busy encoding.
    for (int i = 0; i < 1000 && !process_names(tmp.dir, p.pid()); ++i) usleep(10'000);
    ASSERT_TRUE(process_names(tmp.dir, p.pid())) << "ffmpeg runs";
    usleep(300'000);
    ASSERT_FALSE(listing(tmp.dir).empty());
    kill(p.pid(), signal);
    const auto r = p.wait(30);
    EXPECT_LT(r.seconds, 30) << "ended by the signal: " << signal;
    EXPECT_EQ(r.status, -1) << "ended by the signal, not with a status: " << signal;
    EXPECT_TRUE(listing(tmp.dir).empty()) << signal << ": " << testing::PrintToString(listing(tmp.dir));
    for (int i = 0; i < 100 && process_names(tmp.dir, p.pid()); ++i) usleep(10'000);
    EXPECT_FALSE(process_names(tmp.dir, p.pid())) << "ffmpeg is stopped: " << signal;
  }
}

// The renderer under a file-size limit of blocks KB (ulimit -f), as a user's shell sets
// it: no trap of the test's own stands in for the renderer's handling of SIGXFSZ. Its
// standard error goes through a pipe to a process without the limit.
test::ProcessResult render_limited(long blocks, const std::vector<std::string>& args, const std::string& cwd = {}) {
  std::vector<std::string> argv = {"/bin/bash", "-c",
                                   "( ulimit -f \"$1\"; shift; \"$0\" \"$@\" ) 2>&1 | cat; exit ${PIPESTATUS[0]}",
                                   binary("vespera-render"), std::to_string(blocks)};
  argv.insert(argv.end(), args.begin(), args.end());
  test::Process p(argv, {}, "/dev/null", test::Stream::captured(), test::Stream::captured(), {}, -1, cwd);
  return p.wait(120);
}

// A file-size limit is a full disk like any other: one line naming the file, status 1,
// the temporary gone and the file of that name as it was; never a death by SIGXFSZ.
TEST(RenderOutputs, AFileSizeLimitIsOneLineAndKeepsTheOldFile) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    long blocks;
  };
  const Case cases[] = {
      {{"--video", "show.gif"}, "show.gif", 100}, {{"--audio", "a.wav"}, "a.wav", 50},
      {{"--audio", "a.flac"}, "a.flac", 50},      {{"--contact-sheet", "c.png"}, "c.png", 20},
      {{"--shot", "end=e.png"}, "e.png", 1},      {{"--shot", "story_one=s.png", "--size", "1080p"}, "s.png", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Scratch tmp;
    std::system(("echo old > '" + (tmp / c.file) + "'").c_str());
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = render_limited(c.blocks, args, tmp.dir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "vespera-render: cannot write " + c.file + " (" + c.args[0] + "): File too large\n");
    EXPECT_EQ(test::read_file(tmp / c.file), "old\n");
    EXPECT_EQ(listing(tmp.dir), std::vector<std::string>{c.file}) << "no temporaries";
  }
}

// A full disk under --frames (here a file size limit of zero): one report, status 1.
TEST(RenderOutputs, TheFirstWriteErrorStopsTheRunWithOneReport) {
  Scratch tmp;
  // The limit for the renderer alone; its standard error goes through a pipe to a process
  // without the limit.
  const auto r = render_limited(0, {"--quiet", "--frames", tmp / "f", "--fps", "70"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(count_lines(r.out), 1) << r.out.substr(0, 2000);
  EXPECT_EQ(r.out.find("libpng"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out.substr(0, 2000);
  EXPECT_LT(r.seconds, 20) << "the run stopped at the first fault";
  EXPECT_TRUE(listing(tmp / "f").empty()) << "no temporaries: " << testing::PrintToString(listing(tmp / "f"));
}

std::string frame_name(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", index);
  return name;
}

// The frames in a folder are frame-000000.png to frame-N.png without a gap: N + 1, else -1.
int frames_without_a_gap(const std::string& folder) {
  const std::vector<std::string> names = listing(folder);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != frame_name(static_cast<int>(i))) return -1;
  }
  return static_cast<int>(names.size());
}

// A folder holds one run's frames: a second run into it is refused before anything is
// written, saying how to go on; a run that fails, stops or is stopped by another output
// leaves the frames up to the one that failed, without a gap, whatever the threads wrote
// out of order.
TEST(RenderFrames, OneRunAFolderAndNoGapAfterAFailure) {
  Scratch tmp;
  const std::string st = tmp / "st";
  auto r = render({"--quiet", "--frames", st, "--stop-after", "presenter_and_title"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> first = listing(st);
  ASSERT_EQ(frames_without_a_gap(st), static_cast<int>(first.size()));
  const std::string before = test::read_file(st + "/" + first.back());
  r = render({"--quiet", "--frames", st, "--stop-after", "opening_frame"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vespera-render: --frames " + st + " holds the frames of an earlier run (" +
                       std::to_string(first.size()) +
                       " files named frame-*.png): remove them, or name another folder\n");
  EXPECT_EQ(listing(st), first);
  EXPECT_EQ(test::read_file(st + "/" + first.back()), before);
  // Any file named as a frame counts, whatever made it; other files do not.
  const std::string other = tmp / "other";
  mkdir(other.c_str(), 0777);
  std::system(("touch '" + other + "/notes.txt'").c_str());
  r = render({"--quiet", "--frames", other, "--stop-after", "start"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::system(("rm '" + other + "'/frame-*; touch '" + other + "/frame-x.PNG'").c_str());
  r = render({"--quiet", "--frames", other, "--stop-after", "start"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("(1 file named frame-*.png)"), std::string::npos) << r.err;

  // A file-size limit that the 320x200 frames pass until the show's pictures grow.
  const std::string limited = tmp / "limited";
  r = render_limited(4, {"--quiet", "--frames", limited, "--fps", "70"});
  EXPECT_EQ(r.status, 1) << r.out;
  const int kept = frames_without_a_gap(limited);
  ASSERT_GT(kept, 10) << testing::PrintToString(listing(limited));
  EXPECT_EQ(r.out,
            "vespera-render: cannot write " + limited + "/" + frame_name(kept) + " (--frames): File too large\n");
  // Stopped by another output's fault, which leaves the threads' work where it is.
  const std::string stopped = tmp / "stopped";
  r = render({"--quiet", "--frames", stopped, "--fps", "1000", "--shot", "story_two=/dev/full"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_GT(frames_without_a_gap(stopped), 1000) << testing::PrintToString(listing(stopped));
}

// The same under --video, where ffmpeg writes the file: the one line names the user's
// file, never ffmpeg's temporary, and none of ffmpeg's own lines is shown. Full from the
// first byte, early in the encoding, and at the very last writes (those of the sound's
// join, which ffmpeg 5 fails with status 0, the file cut short).
TEST(RenderOutputs, AFullDiskUnderVideoIsOneLineNamingTheFile) {
  Scratch tmp;
  const std::vector<std::string> clip = {"--quiet", "--stop-after", "story_one", "--fps", "30"};
  const auto limited = [&](long blocks, const std::string& video) {
    std::vector<std::string> args = clip;
    args.insert(args.end(), {"--video", video});
    return render_limited(blocks, args);
  };
  for (const std::string format : {"mp4", "webm", "mkv", "gif"}) {
    SCOPED_TRACE(format);
    if (format != "gif" && !test::have_program("ffmpeg")) continue;
    // The whole file's size, for a limit a block short of it.
    const std::string whole = tmp / ("whole." + format);
    std::vector<std::string> args = clip;
    args.insert(args.end(), {"--video", whole});
    const auto made = render(args);
    ASSERT_EQ(made.status, 0) << made.err;
    struct stat st {};
    ASSERT_EQ(stat(whole.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 64 * 1024);
    mkdir((tmp / format).c_str(), 0777);
    const std::string video = tmp / format + "/v." + format;
    for (const long blocks : {0L, 64L, (static_cast<long>(st.st_size) - 1) / 1024}) {
      SCOPED_TRACE(blocks);
      const auto r = limited(blocks, video);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "vespera-render: cannot write " + video + " (--video): File too large\n");
      EXPECT_TRUE(listing(tmp / format).empty()) << "no temporaries: " << testing::PrintToString(listing(tmp / format));
    }
  }
}

// What ffmpeg says when it fails, from a stand-in on PATH that says it in one of its
// three runs (the frames' encoding, the sound's, their join): a full disk or quota in the same words
// as for any file, anything else in ffmpeg's last line, under the user's name for the
// file. An exit with status 0 after a failed last write (as ffmpeg 5 does) is a failure.
TEST(RenderOutputs, FfmpegsFailuresAreOneLineUnderTheUsersName) {
  Scratch tmp;
  // @ in what it says is the file it was told to write.
  ASSERT_TRUE(
      put_stand_in_ffmpeg(tmp.dir,
                          "#!/bin/sh\n"
                          "run=join\n"
                          "for a; do out=$a; [ \"$a\" = - ] && run=encode; [ \"$a\" = 0:a ] && run=sound; done\n"
                          "cat >/dev/null\n"
                          "[ \"$run\" = \"$RUN\" ] || exit 0\n"
                          "printf '%s\\n' \"$SAYS\" | sed \"s|@|$out|g\" >&2\n"
                          // Killed, by the system or for a file over the size limit (ignored by the renderer, so
                          // by this shell too, which cannot take the signal's own action back: perl can).
                          "case $STATUS in\n"
                          "  KILL) kill -KILL $$ ;;\n"
                          "  XFSZ) exec /usr/bin/perl -e '$SIG{XFSZ} = \"DEFAULT\"; kill \"XFSZ\", $$; sleep 5' ;;\n"
                          "esac\n"
                          "exit \"$STATUS\"\n"));
  mkdir((tmp / "out").c_str(), 0777);
  const std::string video = tmp / "out/v.mp4";
  const struct {
    const char* run;
    const char* says;
    const char* status;
    std::string err;  // after "vespera-render: "
  } cases[] = {
      {"encode",
       "av_interleaved_write_frame(): No space left on device\nError writing trailer of @: No space left on device",
       "0", "cannot write " + video + " (--video): No space left on device"},
      {"join", "Error closing file @: Disk quota exceeded", "1",
       "cannot write " + video + " (--video): Disk quota exceeded"},
      {"encode", "Error closing file @: Input/output error", "0",
       "cannot make the video " + video + ": ffmpeg could not encode the video (ffmpeg: Error closing file " + video +
           ": Input/output error)"},
      {"sound", "Unknown encoder 'aac'", "1",
       "cannot make the video " + video + ": ffmpeg could not encode the sound (ffmpeg: Unknown encoder 'aac')"},
      {"join", "Could not write header for output file #0", "1",
       "cannot make the video " + video +
           ": ffmpeg could not join the video and the sound (ffmpeg: Could not write header for output file #0)"},
      {"encode", "", "1", "cannot make the video " + video + ": ffmpeg could not encode the video"},
      {"encode", "", "KILL",
       "cannot make the video " + video + ": ffmpeg could not encode the video (ffmpeg ended by a signal: Killed)"},
      {"join", "", "XFSZ", "cannot write " + video + " (--video): File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const auto r = test::run_process(
        {binary("vespera-render"), "--quiet", "--stop-after", "opening_frame", "--fps", "5", "--video", video},
        {{"PATH", tmp / "bin" + ":/usr/bin:/bin"}, {"RUN", c.run}, {"SAYS", c.says}, {"STATUS", c.status}}, 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vespera-render: " + c.err + "\n");
    EXPECT_TRUE(listing(tmp / "out").empty()) << testing::PrintToString(listing(tmp / "out"));
  }
}

// A video in more parts than are made at once (a webm of the whole show: 24 parts, 12 at
// a time): a part late in the queue whose ffmpeg fails ends the run in that ffmpeg's
// words, whatever the parts around it were doing, and leaves neither a temporary nor an
// ffmpeg behind.
TEST(RenderOutputs, APartLateInTheQueueThatFailsEndsTheRunInItsFfmpegsWords) {
  Scratch tmp;
  mkdir((tmp / "runs").c_str(), 0777);
  mkdir((tmp / "out").c_str(), 0777);
  // Each run that takes frames claims the next number; the one numbered FAIL fails at once.
  ASSERT_TRUE(put_stand_in_ffmpeg(tmp.dir,
                                  "#!/bin/sh\n"
                                  "for a; do [ \"$a\" = - ] && encode=1; done\n"
                                  "[ -n \"$encode\" ] || exec /usr/bin/ffmpeg \"$@\"\n"
                                  "i=0; while ! mkdir \"$RUNS/$i\" 2>/dev/null; do i=$((i+1)); done\n"
                                  "if [ $i = \"$FAIL\" ]; then echo \"part $i: Conversion failed!\" >&2; exit 1; fi\n"
                                  "exec /usr/bin/ffmpeg \"$@\"\n"));
  const std::string video = tmp / "out/v.webm";
  const auto r =
      test::run_process({binary("vespera-render"), "--quiet", "--fps", "5", "--size", "320x240", "--video", video},
                        {{"PATH", tmp / "bin" + ":/usr/bin:/bin"}, {"RUNS", tmp / "runs"}, {"FAIL", "17"}}, 120);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vespera-render: cannot make the video " + video +
                       ": ffmpeg could not encode the video (ffmpeg: part 17: Conversion failed!)\n");
  EXPECT_TRUE(listing(tmp / "out").empty()) << testing::PrintToString(listing(tmp / "out"));
  EXPECT_GE(listing(tmp / "runs").size(), 18U);
  EXPECT_NE(test::run_process({"/usr/bin/pgrep", "-f", video}, {}, 10).status, 0) << "an ffmpeg left running";
}

// Keys beyond the keyboard queue's 15 are lost, as on the PC, and said once for each
// moment that lost any; many keys never pressed are one line.
TEST(Render, KeysLostToAFullQueueAndManyKeysNeverPressedAreOneLineEach) {
  Scratch tmp;
  struct Case {
    std::vector<std::string> keys;  // --key values
    int traced;                     // key events in the trace
    std::vector<std::string> lines;
  };
  const auto times = [](int n, const std::string& key) { return std::vector<std::string>(n, key); };
  std::vector<std::string> two_moments = times(16, "5=x");
  for (const std::string& k : times(17, "poll:300=y")) two_moments.push_back(k);
  std::vector<std::string> two_names = times(15, "5=x");
  for (const char* k : {"5=y", "5=z", "5=y"}) two_names.emplace_back(k);
  std::vector<std::string> never;
  for (int i = 1; i <= 5; ++i) never.push_back("poll:9999999" + std::to_string(i) + "=a");
  const Case cases[] = {
      {times(20, "5=x"), 15, {"--key 5=x (5 presses) found the keyboard queue full at 5.0 s: lost (it holds 15 keys)"}},
      {two_moments,
       30,
       {"--key poll:300=y (2 presses) found the keyboard queue full at poll 300: lost (it holds 15 keys)",
        "--key 5=x found the keyboard queue full at 5.0 s: lost (it holds 15 keys)"}},
      {two_names, 15, {"--key 5=y (2 presses), --key 5=z found the keyboard queue full at 5.0 s: lost"}},
      {times(15, "5=x"), 15, {}},
      {never, 0, {"5 keys were not pressed, the first --key poll:99999991=a: the run ended at "}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--quiet", "--stop-after", "story_one", "--trace", tmp / "t.jsonl"};
    for (const std::string& k : c.keys) args.insert(args.end(), {"--key", k});
    const auto r = render(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("vespera-render: " + c.lines[i], 0), 0u) << c.lines[i] << " in " << lines[i];
    }
    const std::string trace = test::read_file(tmp / "t.jsonl");
    int traced = 0;
    for (std::size_t at = 0; (at = trace.find("\"event\":\"key\"", at)) != std::string::npos; ++at) ++traced;
    EXPECT_EQ(traced, c.traced) << c.keys.front();
  }
}

TEST(Render, ShotsNeverTakenEndWithStatusOneAndKeysNeverPressedAreNamed) {
  Scratch tmp;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // a part of each line of standard error, in order
  };
  const Case cases[] = {
      {{"--shot", "poll:99999999=" + (tmp / "a.png")},
       1,
       {"--shot poll:99999999=" + (tmp / "a.png") + " was not taken"}},
      {{"--stop-after", "story_one", "--shot", "story_two=" + (tmp / "b.png")},
       1,
       {"story_two=" + (tmp / "b.png") + " was not taken: the run ended at "}},
      {{"--key", "poll:1=esc", "--shot", "party_screen=" + (tmp / "c.png")},
       1,
       {"party_screen=" + (tmp / "c.png") + " was not taken"}},
      {{"--stop-after", "story_one", "--key", "3000=a", "--key", "poll:99999=b"},
       0,
       {"--key 3000=a was not pressed", "--key poll:99999=b was not pressed"}},
      {{"--stop-after", "story_one", "--key", "1=a", "--key", "poll:2=b", "--shot", "poll:3=" + (tmp / "d.png"),
        "--shot", "story_one=" + (tmp / "e.png")},
       0,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = render(args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
    const auto lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("vespera-render: ", 0), 0u) << lines[i];
      EXPECT_NE(lines[i].find(c.lines[i]), std::string::npos) << c.lines[i] << " in " << lines[i];
    }
  }
}

TEST(Render, MessagesSayWhatIsWrongOnOneLine) {
  Scratch tmp;
  auto r = render({"--speed", "1e30"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("1000"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("above 0"), std::string::npos) << r.err;
  r = render({"--shot", "poll:abc=" + (tmp / "a.png")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find("count from 1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("abc"), std::string::npos) << r.err;
  r = render({"--trace", tmp / "no\nsuch/t.jsonl"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(count_lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("no\\nsuch"), std::string::npos) << r.err;
  // A name of 250 characters is valid, whatever the temporary beside it is called.
  const std::string long_name = std::string(244, 'n') + ".jsonl";
  r = render({"--quiet", "--stop-after", "opening_frame", "--trace", tmp / long_name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(test::read_file(tmp / long_name).empty());
  EXPECT_EQ(listing(tmp.dir), std::vector<std::string>{long_name});
}

}  // namespace
}  // namespace vespera
