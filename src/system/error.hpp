#pragma once
// Program errors: a service that meets a fault throws a ProgramError; the top of the
// program shows the report, runs the shutdown and ends with status 1.
#include <string>
#include <string_view>

#include "screen/cp437.hpp"

namespace vespera {

enum class ErrorNumber : int {
  illegal_function_call = 5,
  overflow = 6,
  out_of_memory = 7,
  type_mismatch = 13,
};

// The error's message as the show prints it (CP437).
Caption error_message(ErrorNumber number);

// The line of the report that asks for a key (CP437).
inline constexpr Caption press_any_key = "Beliebige Taste zum Fortsetzen drücken"_cp;

struct ProgramError {
  ErrorNumber number = ErrorNumber::illegal_function_call;
  std::string place;  // the operation and the offending value, e.g. "move_cursor: row 26"
};

// exit_program has run the shutdown: the process ends with this status.
struct ProgramExit {
  int status = 0;
};

[[noreturn]] void raise_error(ErrorNumber number, std::string place);

}  // namespace vespera
