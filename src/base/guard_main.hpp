#pragma once
// The one way out of every program's main for what nothing else caught.
#include <functional>
#include <string>

namespace vespera {

// Runs a program's body and turns any exception that would leave it into one report
// line, "PROGRAM: internal failure: WHAT" (escaped to one line, without a line end), and
// status 1. The line goes to report: standard error when none is given.
int guard_main(const char* program, const std::function<int()>& body,
               const std::function<void(const std::string& line)>& report = {});

}  // namespace vespera
