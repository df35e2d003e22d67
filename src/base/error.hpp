#pragma once
// Program errors: a service that meets a fault throws a ProgramError; the top of the
// program shows the report, runs the shutdown and ends with status 1.
#include <string>
#include <utility>

namespace vespera {

enum class ErrorNumber : int {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  type_mismatch = 13,
};

struct ProgramError {
  ErrorNumber number = ErrorNumber::illegal_function_call;
  std::string place;  // the operation and the offending value, e.g. "move_cursor: row 26"
};

// exit_program has run the shutdown: the process ends with this status.
struct ProgramExit {
  int status = 0;
};

[[noreturn]] inline void raise_error(ErrorNumber number, std::string place) {
  throw ProgramError{number, std::move(place)};
}

}  // namespace vespera
