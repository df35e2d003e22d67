// The Windows programs of the zip (scripts/windows) under Wine, beside the Linux ones:
// the same outputs byte for byte, the same refusals, and vespera.exe in a real Wine
// window on Xvfb. Wine is not Windows: no real console host, sound device or high-DPI
// scaling is seen here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"
#include "scratch.hpp"
#include "xvfb.hpp"

namespace vespera {
namespace {

using test::binary;
using test::Scratch;

const std::string wine = "/usr/lib/wine/wine64";
const std::string windows_dir = VESPERA_WINDOWS_DIR;  // the zip's folder, unpacked
const std::string quit_text = "\nQu¡TTeR!!!\n\n";

std::string exe(const std::string& program) { return windows_dir + "/" + program + ".exe"; }

// Windows ends the lines it writes in text mode with CR LF.
std::string without_cr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The environment of a Windows program under Wine: the prefix scripts/windows keeps (a
// fresh one takes seconds to make), Wine's own messages off, and a UTF-8 locale: Wine
// turns Windows' wide names and console text into the Unix side's bytes by the locale's
// character set, so under a plain C locale (a fresh machine, env -i) every character
// past ASCII, the farewell's ¡ among them, would come out as a stand-in.
test::EnvChanges under_wine(test::EnvChanges more = {}) {
  more["LC_ALL"] = "C.UTF-8";
  more["WINEPREFIX"] = std::string(VESPERA_SOURCE_DIR) + "/build-windows/wine";
  more["WINEDEBUG"] = "-all";
  more["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
  return more;
}

std::vector<std::string> windows_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{wine, exe(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> linux_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{binary(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A Windows path for Wine's programs: the machine's root is drive Z:.
std::string windows_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

class Wine : public testing::Test {
 protected:
  void SetUp() override {
    if (access(wine.c_str(), X_OK) != 0) GTEST_SKIP() << "wine64 is not installed (scripts/test installs it)";
    if (access(exe("vespera-render").c_str(), R_OK) != 0) GTEST_SKIP() << "no Windows build: scripts/windows makes it";
  }
  // The next test's Wine starts afresh, on its own X server.
  void TearDown() override {
    std::system(("WINEPREFIX='" + std::string(VESPERA_SOURCE_DIR) +
                 "/build-windows/wine' /usr/lib/wine/wineserver64 -k 2>/dev/null")
                    .c_str());
  }
};

TEST_F(Wine, TheRenderersGoldenOutputsAreByteForByteLinuxs) {
  Scratch tmp;
  const std::string wrapper = tmp / "vespera-render";
  {
    std::ofstream w(wrapper);
    w << "#!/bin/sh\nexec '" << wine << "' '" << exe("vespera-render") << "' \"$@\"\n";
  }
  chmod(wrapper.c_str(), 0755);
  const std::string golden = std::string(VESPERA_SOURCE_DIR) + "/tools/golden.sh";
  std::string env;
  for (const auto& [name, value] : under_wine()) env += name + "='" + value.value_or("") + "' ";
  ASSERT_EQ(std::system((golden + " " + binary("vespera-render") + " " + (tmp / "linux")).c_str()), 0);
  ASSERT_EQ(std::system((env + golden + " " + wrapper + " " + (tmp / "windows")).c_str()), 0);
  const std::string sums = test::read_file(tmp / "linux/SHA256SUMS");
  EXPECT_EQ(test::read_file(tmp / "windows/SHA256SUMS"), sums);
  EXPECT_EQ(std::system(("diff -r " + (tmp / "linux") + " " + (tmp / "windows")).c_str()), 0);
  std::cout << "the golden outputs under Wine, as on Linux:\n" << sums;
}

TEST_F(Wine, ABadCommandLineIsRefusedInTheSameWordsAndStatus) {
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"vespera", {"--frobnicate"}},
      {"vespera", {"--scale", "0"}},
      {"vespera", {"--speed", "fast"}},
      {"vespera-render", {"--frobnicate"}},
      {"vespera-render", {"--shot", "nowhere=x.png"}},
      {"vespera-render", {"--video", "show.avi"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0]);
    const auto on_linux = test::run_process(linux_argv(c.program, c.args), {}, 60);
    const auto on_windows = test::run_process(windows_argv(c.program, c.args), under_wine(), 60);
    EXPECT_NE(on_linux.status, 0);
    EXPECT_EQ(on_windows.status, on_linux.status);
    EXPECT_EQ(without_cr(on_windows.err), on_linux.err);
    EXPECT_EQ(on_windows.out, "");
  }
}

TEST_F(Wine, AGifIsTheSameFile) {
  Scratch tmp;
  const std::vector<std::string> args{"--quiet", "--stop-after", "presenter_and_title", "--fps", "10", "--video"};
  auto with = [&](const std::string& file) {
    auto a = args;
    a.push_back(file);
    return a;
  };
  ASSERT_EQ(test::run_process(linux_argv("vespera-render", with(tmp / "linux.gif")), {}, 60).status, 0);
  const auto r = test::run_process(windows_argv("vespera-render", with(tmp / "windows.gif")), under_wine(), 60);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string gif = test::read_file(tmp / "linux.gif");
  EXPECT_GT(gif.size(), 1000u);
  EXPECT_TRUE(test::read_file(tmp / "windows.gif") == gif);
}

// File names are UTF-8 on the command line and on the disk (the manifest's code page), and
// an output that is there is replaced whole.
TEST_F(Wine, UnicodeFileNamesAndAReplacedFile) {
  Scratch tmp;
  const std::string name = tmp / "Qu¡TTeR-ж-€.png";
  for (const char* scene : {"opening_frame", "story_one"}) {
    SCOPED_TRACE(scene);
    const std::vector<std::string> args{"--quiet", "--stop-after", scene, "--shot", std::string(scene) + "=" + name};
    const auto r = test::run_process(windows_argv("vespera-render", args), under_wine(), 60);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string written = test::read_file(name);
    ASSERT_EQ(test::run_process(linux_argv("vespera-render", {"--quiet", "--stop-after", scene, "--shot",
                                                              std::string(scene) + "=" + (tmp / "linux.png")}),
                                {}, 60)
                  .status,
              0);
    EXPECT_TRUE(written == test::read_file(tmp / "linux.png"));
  }
  EXPECT_EQ(std::system(("test \"$(ls -A " + tmp.dir + " | wc -l)\" = 2").c_str()), 0) << "no temporary left";
}

// Without ffmpeg.exe on the PATH a video is refused at once, saying where it comes from;
// with one that fails, its words are told in the one line, as on Linux.
TEST_F(Wine, TheVideoPathTellsOfFfmpegInItsOwnWords) {
  Scratch tmp;
  const std::string video = tmp / "out/v.mp4";
  mkdir((tmp / "out").c_str(), 0777);
  const std::vector<std::string> args{"--quiet", "--stop-after", "opening_frame", "--fps", "5", "--video", video};
  const auto missing = test::run_process(windows_argv("vespera-render", args), under_wine(), 60);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(
      without_cr(missing.err),
      "vespera-render: --video needs ffmpeg, which is not installed (ffmpeg.exe in a folder on the PATH; README.txt "
      "says where to get it)\n");

  mkdir((tmp / "bin").c_str(), 0777);
  const std::string compile = "x86_64-w64-mingw32-gcc -O2 -o " + (tmp / "bin/ffmpeg.exe") + " " +
                              std::string(VESPERA_SOURCE_DIR) + "/tests/windows/stand_in_ffmpeg.c";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  const auto told = test::run_process(
      windows_argv("vespera-render", args),
      under_wine({{"WINEPATH", windows_path(tmp / "bin")}, {"SAYS", "Unknown encoder 'libx264'"}}), 120);
  EXPECT_EQ(told.status, 1);
  EXPECT_EQ(without_cr(told.err), "vespera-render: cannot make the video " + video +
                                      ": ffmpeg could not encode the video (ffmpeg: Unknown encoder 'libx264')\n");
  EXPECT_EQ(std::system(("test -z \"$(ls -A " + (tmp / "out") + ")\"").c_str()), 0) << "nothing left behind";
  // The encoder is run with our environment (SAYS, WINEPATH) and the renderer's settings in it.
  const auto set = test::run_process(windows_argv("vespera-render", args),
                                     under_wine({{"WINEPATH", windows_path(tmp / "bin")},
                                                 {"SAYS", "Unknown encoder 'libx264'"},
                                                 {"TELL", "MALLOC_TRIM_THRESHOLD_"}}),
                                     120);
  EXPECT_NE(set.err.find("(ffmpeg: Unknown encoder 'libx264' 1073741824)"), std::string::npos) << set.err;
}

// Keys from standard input, a file or a pipe, as on Linux: Escape at the first poll.
TEST_F(Wine, KeysFromStandardInputAsOnLinux) {
  test::XServer x;
  ASSERT_TRUE(x.ready());
  const test::EscapeInput escape;
  for (const bool pipe_it : {false, true}) {
    SCOPED_TRACE(pipe_it ? "a pipe" : "a file");
    int fds[2] = {-1, -1};
    if (pipe_it) {
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
      close(fds[1]);
    }
    const test::Stream in = pipe_it ? test::Stream::from_descriptor(fds[0]) : test::Stream(escape.path());
    test::Process p(windows_argv("vespera", {"--mute"}), under_wine({{"DISPLAY", x.display()}}), in);
    if (pipe_it) close(fds[0]);
    const auto r = p.wait(120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_cr(r.out), quit_text);
  }
}

class WineWindow : public Wine {
 protected:
  void SetUp() override {
    Wine::SetUp();
    if (IsSkipped()) return;
    VESPERA_REQUIRE_XVFB();
    ASSERT_TRUE(x.ready());
  }
  test::XServer x;
};

// The window plays; F12 at a moment that stands still saves the renderer's still of it;
// Escape quits with the quit text on standard output.
TEST_F(WineWindow, PlaysAndF12SavesTheRenderersStillAndEscapeQuits) {
  Scratch tmp;
  const std::string still = tmp / "still.png";
  // The still moment: the end of story_one stands while the party screen's first jingle
  // holds the show, 1.4 s from 5.04 s at twice the pace.
  ASSERT_EQ(test::run_process(linux_argv("vespera-render", {"--quiet", "--speed", "2", "--stop-after", "story_one",
                                                            "--shot", "story_one=" + still}),
                              {}, 60)
                .status,
            0);
  test::Process vespera(windows_argv("vespera", {"--speed", "2", "--mute", "--keys", "window", "--no-hold"}),
                        under_wine({{"DISPLAY", x.display()}}), "/dev/null", test::Stream::captured(),
                        test::Stream::captured(), {}, -1, tmp.dir);
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)' windowfocus --sync"));
  const auto shown = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(shown + std::chrono::milliseconds(5750));
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key F12"));
  const std::string saved = "vespera: the screen is saved as vespera-0001.png\n";
  test::wait_until([&] { return without_cr(vespera.err_so_far()).find(saved) != std::string::npos; }, 5);
  ASSERT_TRUE(x.xdotool("search --name '^vespera( |$)' windowfocus key Escape"));
  const auto r = vespera.wait(60);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(without_cr(r.err).find(saved), std::string::npos) << r.err;
  EXPECT_EQ(without_cr(r.out), quit_text);
  const std::string png = test::read_file(tmp / "vespera-0001.png");
  EXPECT_FALSE(png.empty());
  EXPECT_TRUE(png == test::read_file(still)) << "the same bytes as the renderer's still of that moment";
}

// Standard output a console (Wine makes one of a terminal): the farewell in its colours
// through virtual-terminal sequences, the CP437 glyphs as they are drawn ("¡T!!!").
TEST_F(WineWindow, TheFarewellComesToTheConsoleInItsColours) {
  test::PseudoTerminal terminal;
  test::Process vespera(
      windows_argv("vespera", {"--mute", "--keys", "window", "--speed", "8", "--start", "logo_and_credits"}),
      under_wine({{"DISPLAY", x.display()}, {"TERM", "xterm"}, {"NO_COLOR", std::nullopt}}), "/dev/null",
      terminal.path(), test::Stream::captured());
  const auto r = vespera.wait(120);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string shown = without_cr(terminal.read_available());
  EXPECT_NE(shown.find("\x1b["), std::string::npos) << "the farewell's colours: " << shown;
  EXPECT_NE(shown.find("HoPe you eNJoyeD ¡T!!!"), std::string::npos) << shown;
}

// Ctrl+C at the console ends the show as the window's close does, with status 0. Wine
// makes the terminal's SIGINT the console's Ctrl+C event (the test's terminal is no
// controlling terminal, so the signal is sent as the terminal would send it).
TEST_F(WineWindow, CtrlCAtTheConsoleEndsItWithStatusZero) {
  test::PseudoTerminal terminal;
  test::Process vespera(windows_argv("vespera", {"--mute", "--keys", "window"}), under_wine({{"DISPLAY", x.display()}}),
                        terminal.path(), terminal.path(), test::Stream::captured());
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)'"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(kill(vespera.pid(), SIGINT), 0);
  const auto r = vespera.wait(60);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(WineWindow, ACloseEndsItWithStatusZero) {
  test::Process vespera(windows_argv("vespera", {"--mute", "--keys", "window", "--no-hold"}),
                        under_wine({{"DISPLAY", x.display()}}));
  ASSERT_TRUE(x.xdotool("search --sync --name '^vespera( |$)'"));
  std::string id;
  ASSERT_TRUE(test::wait_until(
      [&] {
        const auto found = test::run_process({"/usr/bin/xdotool", "search", "--name", "^vespera( |$)"},
                                             {{"DISPLAY", x.display()}}, 10);
        std::istringstream ids(found.out);
        while (ids >> id) {
          if (test::takes_close_requests(x, id)) return true;
        }
        return false;
      },
      30));
  ASSERT_TRUE(test::close_window(x, id));
  const auto r = vespera.wait(60);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace vespera
