#pragma once
// vespera-render run as a program, and its text in lines: for the tests of its outputs.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "process.hpp"

namespace vespera::test {

inline ProcessResult render(std::vector<std::string> args, double timeout = 120) {
  args.insert(args.begin(), binary("vespera-render"));
  return run_process(std::move(args), {}, timeout);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

}  // namespace vespera::test
