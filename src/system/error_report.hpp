#pragma once
// The texts of an error report as the show prints them (CP437).
#include "base/error.hpp"
#include "screen/cp437.hpp"

namespace vespera {

// The error's message.
Caption error_message(ErrorNumber number);

// The line of the report that asks for a key.
inline constexpr Caption press_any_key = "Beliebige Taste zum Fortsetzen drücken"_cp;

}  // namespace vespera
