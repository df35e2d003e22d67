// The real program, vespera, run as a process.
#include <gtest/gtest.h>

#include <fstream>

#include "build_commit.hpp"
#include "build_settings.hpp"
#include "process.hpp"

namespace vespera {
namespace {

using test::binary;
using test::run_process;

// SDL's dummy drivers stand in for the screen and the sound card, so these runs need neither. The
// show still plays through its scenes as usual.
const test::EnvChanges headless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

TEST(Program, HeadlessWithStandardInputAtItsEndExitsZeroAtOnce) {
  // --loop too: another round would end at its first poll again, and so on for ever.
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--loop"}}) {
    std::vector<std::string> argv{binary("vespera")};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto r = run_process(argv, headless, 20);
    EXPECT_EQ(r.status, 0) << testing::PrintToString(options) << r.err;
    EXPECT_FALSE(r.timed_out) << testing::PrintToString(options);
    // The whole show lasts more than 90 seconds, so a run that missed the end of its input would
    // hit the 20 second limit. The tighter bound of 10 also catches one that ends by itself, but
    // late.
    EXPECT_LT(r.seconds, 10.0) << testing::PrintToString(options);
  }
}

// --keys stdin on a terminal: each key as it is typed, not a line, and not echoed into
// the final text; the terminal as it was after every way out.
TEST(Program, KeysFromATerminalComeOneAtATimeUnechoedAndTheTerminalIsRestored) {
  // The three ways out to try: a key the show reads itself, a signal that starts the shutdown, and
  // a second signal sent right behind the first, which may arrive while the shutdown is running.
  enum class End { escape, one_signal, two_signals };
  for (const End end : {End::escape, End::one_signal, End::two_signals}) {
    const std::string name = end == End::escape ? "escape" : end == End::one_signal ? "one signal" : "two signals";
    test::PseudoTerminal terminal;
    // A precondition for the wait below: on a terminal already out of line mode that wait would
    // succeed at once and prove nothing about the program.
    ASSERT_TRUE(terminal.in_line_mode());
    const std::string before = terminal.settings();
    test::Process p({binary("vespera"), "--keys", "stdin", "--mute"}, headless, terminal.path());
    // Leaving line mode shows that the program has taken the terminal over. An Escape typed
    // earlier would be held back until a line end and echoed by the terminal itself.
    ASSERT_TRUE(test::wait_until([&] { return !terminal.in_line_mode(); }, 10)) << name << ": still line by line";
    // Without a handler SIGTERM would kill the process on the spot, and nothing would put the
    // terminal's settings back. One look is enough here, without a wait, because the handlers are
    // installed before the terminal is changed.
    ASSERT_TRUE(test::catches_signal(p.pid(), SIGTERM));
    if (end == End::escape) {
      // No line end after it: the first poll has it all the same.
      ASSERT_TRUE(terminal.type("\x1b"));
    } else {
      kill(p.pid(), SIGTERM);
      if (end == End::two_signals) kill(p.pid(), SIGTERM);
    }
    const auto r = p.wait(10);
    EXPECT_FALSE(r.timed_out) << name;
    // The status and the texts are checked for Escape alone. After a signal the test asks just
    // that the program ended in time and, below, that the settings are back.
    if (end == End::escape) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "\nQu¡TTeR!!!\n\n");
      // The program's own output is captured elsewhere, so whatever can be read from the terminal
      // here is an echo.
      EXPECT_EQ(terminal.read_available(), "") << "the typed Escape was echoed";
    }
    EXPECT_EQ(terminal.settings(), before) << name << ": the terminal was left changed";
  }
}

TEST(Program, StandardInputThatCannotBeReadIsReported) {
  // A directory opens for reading, and every read of it fails.
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--loop"}}) {
    std::vector<std::string> argv{binary("vespera")};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto r = run_process(argv, headless, 20, "/");
    EXPECT_EQ(r.status, 1) << testing::PrintToString(options) << r.err;
    // Searched for rather than compared whole, since the notice that the keys come from standard
    // input may stand before it. The words in parentheses are the system's own text for the failed
    // read.
    EXPECT_NE(r.err.find("vespera: standard input could not be read (Is a directory)\n"), std::string::npos) << r.err;
  }
}

// No display at all: a window opened before the check would end in error 5 instead.
const test::EnvChanges no_display = {{"DISPLAY", std::nullopt},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"SDL_VIDEODRIVER", std::nullopt},
                                     {"SDL_AUDIODRIVER", "dummy"}};

TEST(Program, TheCommandLineIsCheckedBeforeAnythingOpens) {
  using Args = std::vector<std::string>;
  // Every option with a bad value: status 2 and one line, with no display to open.
  const Args bad[] = {
      {"--what", "ever"},  {"--fullscreen=sometimes"}, {"--scale", "0"},     {"--scale", "17"},
      {"--scale"},         {"--scaling", "bilinear"},  {"--aspect", "16:9"}, {"--speed", "0"},
      {"--speed", "nan"},  {"--volume", "101"},        {"--volume", "-1"},   {"--mute=maybe"},
      {"--loop", "extra"}, {"--keys", "keyboard"},
  };
  for (const Args& args : bad) {
    Args argv{binary("vespera")};
    argv.insert(argv.end(), args.begin(), args.end());
    // Having no display makes the order visible: a program that opened its window before checking
    // the options would end with status 1 and the graphics report, not with 2.
    const auto r = run_process(argv, no_display, 20);
    const std::string shown = testing::PrintToString(args);
    EXPECT_EQ(r.status, 2) << shown << ": " << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.rfind("vespera: ", 0), 0u) << shown << ": " << r.err;
    // The first line break must also be the last character: in "vespera: x\n", 11 characters long,
    // it is found at 10. For an empty text both sides are npos and equal, so it is the prefix
    // check above that demands a message.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": one line: " << r.err;
  }
  // Every option with a good value passes the check and only then meets the missing display.
  const Args good[] = {
      {"--fullscreen"},        {"--scale", "1"},    {"--scale", "16"},    {"--scaling", "nearest"},
      {"--scaling", "smooth"}, {"--aspect", "1:1"}, {"--speed", "0.024"}, {"--speed", "1000"},
      {"--volume", "0"},       {"--volume", "50"},  {"--mute"},           {"--loop"},
      {"--keys", "window"},    {"--keys", "stdin"}, {"--keys", "auto"},
  };
  // Several values sit right beside rejected ones: scale 1 and 16 pass where 0 and 17 fail, and
  // volume 0 passes where -1 fails. Status 1 instead of 2 tells that the check was passed.
  for (const Args& args : good) {
    Args argv{binary("vespera")};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = run_process(argv, no_display, 20);
    const std::string shown = testing::PrintToString(args);
    EXPECT_EQ(r.status, 1) << shown << ": " << r.err;
    EXPECT_NE(r.err.find("set_graphics_mode: no display could be opened"), std::string::npos) << shown << ": " << r.err;
  }
}

TEST(Program, HelpAndVersionNeedNoDisplay) {
  const auto help = run_process({binary("vespera"), "--help"}, no_display, 20);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("vespera plays the 1995 intro", 0), 0u) << help.out;
  // The line break that opens each part ties it to the start of a line, so a mention in the middle
  // of a sentence does not count.
  for (const char* part : {"\nUsage: vespera [OPTIONS]\n", "\n  --keys SOURCE ", "\nKeys:\n", "\nExit status:\n"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const auto version = run_process({binary("vespera"), "--version"}, no_display, 20);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  // The closing line break makes this match the whole first line, so a longer version that merely
  // begins the same way fails.
  EXPECT_EQ(version.out.rfind("vespera " + std::string(build::version) + "\n", 0), 0u) << version.out;
  // A build may carry no commit, and then the line about it is not asked for.
  if (!build::commit.empty()) {
    EXPECT_NE(version.out.find("built from commit " + std::string(build::commit) + "\n"), std::string::npos);
  }
}

TEST(Program, NoDisplayAtAllReportsErrorFiveAndStatusOne) {
  const auto r = run_process({binary("vespera")},
                             {{"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"SDL_VIDEODRIVER", std::nullopt},
                              {"SDL_AUDIODRIVER", "dummy"}},
                             20);
  EXPECT_EQ(r.status, 1);
  // The text searched for spans a line break, so the error's message and its cause must stand on
  // neighbouring lines in this order.
  EXPECT_NE(r.err.find("Unzulässiger Funktionsaufruf\nset_graphics_mode: no display could be opened"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

TEST(Program, EscapeFromRedirectedInputQuitsAtTheFirstPoll) {
  const std::string input = "/tmp/vespera-escape-" + std::to_string(getpid());
  {
    // The inner block closes the stream, which writes the byte out before the program starts. An
    // input still empty would end the show too, but without the quit text expected below.
    std::ofstream f(input, std::ios::binary);
    f << '\x1b';
  }
  const auto r = run_process({binary("vespera")}, headless, 30, input);
  unlink(input.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\nQu¡TTeR!!!\n\n") << "no colors: standard output is no terminal";
}

TEST(Program, EndsCleanlyOnTermination) {
  // A terminal on which nobody types keeps the show running. With an input at its end the program
  // would finish with status 0 by itself, and the signal would prove nothing.
  test::PseudoTerminal terminal;
  test::Process p({binary("vespera")}, headless, terminal.path());
  // Sent once the program has taken the signal over, as main does first.
  ASSERT_TRUE(test::wait_until([&] { return test::catches_signal(p.pid(), SIGTERM); }, 10));
  kill(p.pid(), SIGTERM);
  const auto r = p.wait(10);
  EXPECT_EQ(r.status, 0) << "the window's close: the shutdown runs, status 0";
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

TEST(Program, MuteOpensNoSoundDeviceAndSaysNothingOfIt) {
  const std::string path = "/tmp/vespera-mute-" + std::to_string(getpid()) + ".raw";
  // SDL's disk driver writes the sound to the named file, so the file's existence tells whether
  // the device was opened.
  const test::EnvChanges disk = {
      {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", path}};
  unlink(path.c_str());
  // The run without --mute is the control: it shows that this setup does create the file, which
  // gives its absence after the second run a meaning. The file is removed in between for the same
  // reason.
  auto r = run_process({binary("vespera"), "--keys", "stdin"}, disk, 20);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(access(path.c_str(), F_OK), 0) << "without --mute the disk device is opened";
  unlink(path.c_str());
  r = run_process({binary("vespera"), "--keys", "stdin", "--mute"}, disk, 20);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "--mute opened the sound device";
  EXPECT_EQ(r.err, "") << "no notice: the viewer asked for silence";
  unlink(path.c_str());
}

TEST(Program, SaysWhenTheKeysComeFromStandardInput) {
  const std::string notice = "vespera: standard input is not a terminal, so the show reads its keys from there";
  auto r = run_process({binary("vespera")}, headless, 20);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(notice), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  r = run_process({binary("vespera"), "--keys", "stdin"}, headless, 20);
  EXPECT_EQ(r.err, "") << "asked for: nothing to explain";
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

// --captions: each line of the screens on standard error as it appears, and the final
// text as ever on standard output.
TEST(Program, CaptionsWriteEachLineOfTheScreensToStandardError) {
  // Standard error is compared whole further down, so no notice may mix in: naming the window as
  // the source of the keys avoids the one about standard input. It also keeps the show playing
  // although that input is at its end.
  auto r = run_process({binary("vespera"), "--captions", "--mute", "--keys", "window", "--start",
                        "greetings_and_farewell", "--speed", "4"},
                       headless, 60);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const char* line :
       {"HoPe you eNJoyeD THe SToRy!!!", "(aND ¡F you D¡DN'T GeT ¡T,", "THe G¡RL ¡N THe SToRy WaS Me!)",
        "Qu¡CK GReeT¡NGS:", "My PSyCH¡aTR¡ST", "WuM¡", "ZaR¡ KRoMMeSuN (JouRNaL¡ST)", "JeHoWaHS W¡TNeSS",
        "'FRoNa GiLDe BuSKa'", "SHeLL STaT¡oN", "you!!!", "SaNTa CLauS", "DeNT¡ST (NoT!)", "CReaToRS oF CoMPuTeRS",
        "MoPPa (My CaT)", "aLL CoMPuTeR G¡RLS ¡N THe WoRLD!!", "aLL aT VoRTeXa '95!!!",
        "Bye!!!          HoPe you eNJoyeD ¡T!!!", "FoR THe LaTeST SCeNe ReLaTeD STuFF:"}) {
    expected += std::string(line) + "\n";
  }
  // The number comes from the build's settings, so the expected text follows whatever was
  // configured.
  expected += "VeLVeTy HaRBouRS : " + std::string(build::board_phone_number) + "\n";
  EXPECT_EQ(r.err, expected);
  EXPECT_NE(r.out.find("Bye!!!"), std::string::npos) << "the final text still goes to standard output";

  // The quit text is a line too, written as the program ends.
  const std::string input = "/tmp/vespera-captions-" + std::to_string(getpid());
  {
    std::ofstream f(input, std::ios::binary);
    f << '\x1b';
  }
  r = run_process({binary("vespera"), "--captions"}, headless, 30, input);
  unlink(input.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  // This run does not name its key source, so the notice about standard input comes first and a
  // whole comparison would fail. Its line end supplies the leading line break that the search
  // needs.
  EXPECT_NE(r.err.find("\nQu¡TTeR!!!\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vespera
