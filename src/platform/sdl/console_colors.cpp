/*
 * Either variable can only turn colors off; when neither does, the answer is whether standard
 * output is a terminal.
 */
#include "platform/sdl/console_colors.hpp"

#include <string_view>

namespace vespera {

bool colors_wanted(const char* no_color, const char* term, bool standard_output_is_terminal) {
  if (no_color != nullptr && no_color[0] != '\0') return false;
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  return standard_output_is_terminal;
}

}  // namespace vespera
