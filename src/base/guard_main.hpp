#pragma once
// How every program ends and says why: one form of report line, and the one way out of
// a program's main for what nothing else caught.
//
// Exit status, the same for every program (their manual pages say it):
//   0  the show ended as the viewer or the script ended it, every output asked for made
//   1  it could not carry out a well-formed command: the show's error report, an input or
//      output that failed, something the machine lacks, an internal failure
//   2  a bad command line: nothing was opened, written or made
// A program stopped by a signal (vespera-render) ends by that signal.
#include <cstdio>
#include <functional>
#include <string>

namespace vespera {

// The programs' names, as their reports and help begin (the page's program is vespera).
inline constexpr const char* player_program = "vespera";
inline constexpr const char* render_program = "vespera-render";

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

// "PROGRAM: LINE", the line escaped to one line, without a line end: the one form of a
// program's own report (the show's error report is the show's own, on its screen too).
std::string report_line(const char* program, const std::string& line);

// The report and a line end, on to (standard error when none is given), flushed.
void report(const char* program, const std::string& line, std::FILE* to = stderr);

// Runs a program's body and turns any exception that would leave it into one report
// line, "PROGRAM: internal failure: WHAT", and status 1. The line goes to on_failure
// when one is given (without a line end), else to standard error.
int guard_main(const char* program, const std::function<int()>& body,
               const std::function<void(const std::string& line)>& on_failure = {});

}  // namespace vespera
