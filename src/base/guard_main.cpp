/*
 * Puts ordinary reports and escaped exceptions alike through report_line, so both have the same
 * one-line form; a body that returns normally has its status passed on unchanged.
 */
#include "base/guard_main.hpp"

#include <exception>

#include "base/quoting.hpp"

namespace vespera {

std::string report_line(const char* program, const std::string& line) {
  return std::string(program) + ": " + one_line(line);
}

void report(const char* program, const std::string& line, std::FILE* to) {
  std::fprintf(to, "%s\n", report_line(program, line).c_str());
  std::fflush(to);
}

int guard_main(const char* program, const std::function<int()>& body,
               const std::function<void(const std::string& line)>& on_failure) {
  // Stands alone when what was thrown is no std::exception, as ProgramError is not.
  std::string why = "internal failure";
  try {
    return body();
  } catch (const std::exception& e) {
    why += ": " + std::string(e.what());
  } catch (...) {
  }
  if (on_failure) {
    on_failure(report_line(program, why));
  } else {
    report(program, why);
  }
  return exit_failure;
}

}  // namespace vespera
