// The real program, vespera, under the faults of a hostile start and end: closed
// standard descriptors, the ending signals, a standard output that takes nothing and a
// failure of the program's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "process.hpp"

namespace vespera {
namespace {

using test::binary;
using test::EscapeInput;
using test::Process;
using test::Stream;

const test::EnvChanges headless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

const char* const quit_text = "\nQu¡TTeR!!!\n\n";

int lines_in(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(ProgramFaults, WithoutASoundCardTheShowPlaysSilentlyWithOneNotice) {
  if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound card";
  // ALSA is the driver that looks for the card itself (and, left alone, says so at
  // every step of the search). --keys stdin: the keys come from the file as asked, with
  // no line to say so.
  EscapeInput escape;
  const auto r = test::run_process({binary("vespera"), "--keys", "stdin"},
                                   {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "alsa"}}, 20, escape.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, quit_text);
  EXPECT_EQ(lines_in(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("vespera: no sound device (", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("); the show plays silently\n"), std::string::npos) << r.err;
}

TEST(ProgramFaults, WithoutADisplayTheReportIsAllThatIsSaid) {
  // No X server and no Wayland runtime directory: SDL tries both, and the libraries
  // under it would say so on their own.
  const auto r = test::run_process({binary("vespera")},
                                   {{"DISPLAY", std::nullopt},
                                    {"WAYLAND_DISPLAY", std::nullopt},
                                    {"XDG_RUNTIME_DIR", std::nullopt},
                                    {"SDL_VIDEODRIVER", std::nullopt},
                                    {"SDL_AUDIODRIVER", "dummy"}},
                                   20);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Unzulässiger Funktionsaufruf\n"
            "set_graphics_mode: no display could be opened (no X11 or Wayland display found)\n");
}

TEST(ProgramFaults, ClosedStandardDescriptorsActAsNullDevices) {
  // With descriptor 0 closed, the first file the program opens would take its number
  // and be read as the keyboard; with 1 or 2 closed, it would receive the final text or
  // the notices. Each closed one is the null device instead.
  struct Case {
    const char* name;
    bool in_closed, out_closed, err_closed;
  };
  for (const Case& c : {Case{"standard input", true, false, false}, Case{"standard output", false, true, false},
                        Case{"standard error", false, false, true}, Case{"all three", true, true, true}}) {
    SCOPED_TRACE(c.name);
    Process p({binary("vespera")}, headless, c.in_closed ? Stream::closed() : Stream("/dev/null"),
              c.out_closed ? Stream::closed() : Stream::captured(),
              c.err_closed ? Stream::closed() : Stream::captured());
    const auto r = p.wait(20);
    EXPECT_FALSE(r.timed_out) << "standard input closed is its end: the show ends at the first poll";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(ProgramFaults, EachEndingSignalRunsTheShutdownAndEndsWithStatusZero) {
  // From the moment main has its handlers (before that the loader is still mapping the
  // libraries): at once, while the window opens, in the opening and in the first fades.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const int after_ms : {0, 20, 400, 1500}) {
      SCOPED_TRACE(std::string(strsignal(number)) + " after " + std::to_string(after_ms) + " ms");
      test::PseudoTerminal terminal;
      Process p({binary("vespera")}, headless, terminal.path());
      ASSERT_TRUE(test::wait_until([&] { return test::catches_signal(p.pid(), number); }, 10));
      std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
      kill(p.pid(), number);
      const auto r = p.wait(10);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, 0) << "ended by the signal itself, without the shutdown";
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(ProgramFaults, AnEndingSignalThatCameBeforeTheProgramRanIsHandledOnceItDoes) {
  // Until main runs, the loader is still mapping the libraries and no handler can
  // exist. A parent that holds the signal blocked over the start (as supervisors do)
  // has it delivered once the program's handlers are in place: sent at once here.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    test::PseudoTerminal terminal;
    Process p({binary("vespera")}, headless, terminal.path(), Stream::captured(), Stream::captured(), {number});
    kill(p.pid(), number);
    const auto r = p.wait(10);
    EXPECT_FALSE(r.timed_out) << "the signal stayed blocked and the show played on";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

TEST(ProgramFaults, HangupIgnoredAtTheStartStaysIgnored) {
  if (!test::have_program("nohup")) GTEST_SKIP() << "nohup is not installed";
  test::SilentPipe input;  // not a terminal, which nohup would replace
  Process p({"/usr/bin/nohup", binary("vespera")}, headless, input.read_end());
  ASSERT_TRUE(test::wait_until([&] { return test::catches_signal(p.pid(), SIGTERM); }, 10));
  EXPECT_FALSE(test::catches_signal(p.pid(), SIGHUP));
  kill(p.pid(), SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(p.running()) << "started under nohup, it outlives the hangup";
  kill(p.pid(), SIGTERM);
  const auto r = p.wait(10);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ProgramFaults, AnInterruptLeavesTheTerminalItStartedFromAsItWas) {
  test::PseudoTerminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  const std::string before = terminal.settings();
  ASSERT_FALSE(before.empty());
  for (const int after_ms : {0, 700}) {
    SCOPED_TRACE(after_ms);
    Process p({binary("vespera")}, headless, terminal.path(), terminal.path(), terminal.path());
    ASSERT_TRUE(test::wait_until([&] { return test::catches_signal(p.pid(), SIGINT); }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    kill(p.pid(), SIGINT);
    const auto r = p.wait(10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(terminal.settings(), before) << "stty -g";
    const std::string shown = terminal.read_available();
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "the window closed in graphics: no text, no color left on";
  }
}

TEST(ProgramFaults, AFinalTextThatCannotBeWrittenIsReportedInOneLineWithStatusOne) {
  // A full disk, or a reader that went away: the text is lost, and the program says so
  // instead of ending with 0 or dying of SIGPIPE. (--keys stdin: the keys come from the
  // file as asked, with no line to say so.)
  EscapeInput escape;
  {
    SCOPED_TRACE("/dev/full");
    const auto r = test::run_process({binary("vespera"), "--keys", "stdin"}, headless, 20, escape.path(), "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_in(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("vespera: the final text could not be written to standard output (No space left on device)"),
              std::string::npos)
        << r.err;
  }
  {
    SCOPED_TRACE("a pipe without a reader");
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    Process p({binary("vespera"), "--keys", "stdin"}, headless, escape.path(), Stream::from_descriptor(fds[1]));
    close(fds[1]);
    const auto r = p.wait(20);
    EXPECT_EQ(r.signal, 0) << "killed by " << strsignal(r.signal);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_in(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("(Broken pipe)"), std::string::npos) << r.err;
  }
  {
    SCOPED_TRACE("a file-size limit");
    // Standard output a file under ulimit -f 0; standard error through a pipe to a
    // process without the limit. The limit is a full disk, never a death by SIGXFSZ.
    const std::string out = "/tmp/vespera-fault-text-" + std::to_string(getpid());
    const auto r = test::run_process(
        {"/bin/bash", "-c", "( ulimit -f 0; \"$0\" --keys stdin >\"$1\" ) 2>&1 | cat; exit ${PIPESTATUS[0]}",
         binary("vespera"), out},
        headless, 20, escape.path());
    unlink(out.c_str());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(lines_in(r.out), 1) << r.out;
    EXPECT_NE(r.out.find("vespera: the final text could not be written to standard output (File too large)"),
              std::string::npos)
        << r.out;
  }
}

TEST(ProgramFaults, AnInternalFailureIsOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit this test sets";
#endif
  // Without a sound device the music ticks come from a thread of the program's own.
  // Under a 1 GiB stack size and 768 MiB of address space no thread can start.
  EscapeInput escape;
  const auto r =
      test::run_process({"/bin/bash", "-c", "ulimit -s 1048576 && ulimit -v 786432 && exec \"$0\"", binary("vespera")},
                        {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "none-such"}}, 20, escape.path());
  EXPECT_EQ(r.signal, 0) << "killed by " << strsignal(r.signal) << "\n" << r.err;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  const std::string last_line = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
  EXPECT_EQ(last_line.rfind("vespera: internal failure: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace vespera
