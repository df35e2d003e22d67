/*
 * Builds the wording of command-line refusals and sets help text to a width. The functions share
 * no state and print nothing: they take strings and return a value or a message. Whatever the user
 * typed passes through the quoting helpers before it enters a message, so its control bytes arrive
 * escaped.
 */
#include "base/option_words.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/quoting.hpp"

namespace vespera {

std::optional<long> read_whole_number(const std::string& text, long lowest, long highest) {
  // Nine digits at most, leading zeros included, fit even a 32-bit long, so strtol cannot
  // overflow; a sign or a blank is refused here too.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const long n = std::strtol(text.c_str(), nullptr, 10);
  if (n < lowest || n > highest) return std::nullopt;
  return n;
}

std::string whole_number_refusal(const std::string& text, long lowest, long highest) {
  return "wants a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " +
         in_quotes(text);
}

std::string unexpected_argument(const std::vector<std::string>& arguments, const std::vector<std::string>& remaining) {
  bool options_end = false;  // after "--" every argument is a plain one
  for (const std::string& a : arguments) {
    if (a == "--" && !options_end) {
      options_end = true;
      continue;
    }
    const bool option = !options_end && a.size() > 1 && a[0] == '-';
    const std::string name = option ? a.substr(0, a.find('=')) : a;
    // The leftovers may hold an option whole or cut at '=', so both forms are looked up: --scal=2
    // matches --scal=2 and --scal.
    const bool left = std::find(remaining.begin(), remaining.end(), a) != remaining.end() ||
                      std::find(remaining.begin(), remaining.end(), name) != remaining.end();
    if (!left) continue;
    return option ? "unknown option " + quote_if_needed(name) : "unexpected argument " + in_quotes(a);
  }
  return remaining.empty() ? "unexpected arguments" : "unexpected argument " + in_quotes(remaining.front());
}

std::string flag_value_refusal(const std::vector<std::string>& arguments,
                               const std::function<bool(const std::string& name)>& is_flag) {
  for (const std::string& a : arguments) {
    if (a == "--") break;
    const auto eq = a.find('=');
    // Only the first '=' splits, so --mute=a=b reports the value a=b.
    if (a.rfind("--", 0) != 0 || eq == std::string::npos || !is_flag(a.substr(0, eq))) continue;
    return quote_if_needed(a.substr(0, eq)) + " takes no value, not " + in_quotes(a.substr(eq + 1));
  }
  return {};
}

std::string see_help(const std::string& message) { return message + " (see --help)"; }

std::string fill_lines(const std::string& text, std::size_t width) {
  std::string filled;
  std::size_t line_start = 0;  // in filled
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    // One line of text, its words set one by one.
    bool first = true;
    for (std::size_t w = text.find_first_not_of(' ', at); w < end;) {
      const std::size_t w_end = std::min(text.find(' ', w), end);
      const std::size_t length = w_end - w;
      // The 1 is the blank before the word: at width 10, words of 4 and 5 letters share a line (4
      // + 1 + 5). The first word is set without this test, so an overlong one is never split.
      if (!first && filled.size() - line_start + 1 + length > width) {
        filled += '\n';
        line_start = filled.size();
      } else if (!first) {
        filled += ' ';
      }
      filled.append(text, w, length);
      first = false;
      w = text.find_first_not_of(' ', w_end);
    }
    // Ending here, after the last line's words, keeps a trailing line break without adding
    // another.
    if (end == text.size()) break;
    filled += '\n';
    line_start = filled.size();
    at = end + 1;
  }
  return filled;
}

}  // namespace vespera
