#pragma once
// Names and values as the programs' one-line messages show them: every control byte, and
// every byte that is not part of UTF-8, escaped (\n, \t, \r, \xNN), so that a report
// stays one line and a terminal shows it as it was typed.
#include <string>

namespace vespera {

// A name as it is when it is printable, else in single quotes, escaped.
std::string quote_if_needed(const std::string& name);

// A value in single quotes, escaped, its quotes and backslashes too: 'story_one'.
std::string in_quotes(const std::string& value);

// The message with its control bytes and stray bytes escaped: one line.
std::string one_line(const std::string& message);

}  // namespace vespera
