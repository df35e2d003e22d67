#pragma once
// The words both command lines (vespera's and vespera-render's) refuse a value in, and
// the shape of their help, so that the two read alike; each message is without the
// program's name.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vespera {

// A whole number in decimal digits from lowest to highest ("010" is ten, never octal).
std::optional<long> read_whole_number(const std::string& text, long lowest, long highest);
// "wants a whole number from 1 to 1000, not ''"
std::string whole_number_refusal(const std::string& text, long lowest, long highest);

// The first argument the command line did not take (remaining: the parser's leftovers,
// in any order): "unknown option --scal", or "unexpected argument 'show.mp4'".
std::string unexpected_argument(const std::vector<std::string>& arguments, const std::vector<std::string>& remaining);

// A flag given a value ("--mute=maybe"): "--mute takes no value, not 'maybe'"; empty
// when no argument before "--" gives a flag a value.
std::string flag_value_refusal(const std::vector<std::string>& arguments,
                               const std::function<bool(const std::string& name)>& is_flag);

// A refusal of what was typed, which --help answers: "MESSAGE (see --help)". A refusal
// of a line that is well formed (a file that cannot be written, a missing ffmpeg) goes
// without it.
std::string see_help(const std::string& message);

// The help's width: the 80 columns of a terminal as it opens, which a line of 80 fills
// without wrapping; a manual page sets the same text again at its own width.
inline constexpr std::size_t help_width = 80;

// text filled word by word into lines of at most width characters (a word longer than
// that on a line of its own); a line break in text is kept, a blank at a break dropped.
std::string fill_lines(const std::string& text, std::size_t width);

}  // namespace vespera
