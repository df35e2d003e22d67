#include "base/guard_main.hpp"

#include <cstdio>
#include <exception>

#include "base/quoting.hpp"

namespace vespera {

int guard_main(const char* program, const std::function<int()>& body,
               const std::function<void(const std::string& line)>& report) {
  std::string line = std::string(program) + ": internal failure";
  try {
    return body();
  } catch (const std::exception& e) {
    line += ": " + one_line(e.what());
  } catch (...) {
  }
  if (report) {
    report(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return 1;
}

}  // namespace vespera
