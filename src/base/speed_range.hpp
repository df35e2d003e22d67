#pragma once
// The pace factors the show takes, in the window, in the renderer and on the page alike,
// so that a speed that plays in one plays in all, and a refusal reads the same.
#include <optional>
#include <string>

namespace vespera {

// The show's charged work (86.1 s at pace 1) is divided by the factor; its music and
// pauses (19.1 s) are not.
//
// The slowest: the virtual pace (the renderer, the page's deterministic mode) takes no
// wait after its hour, and below 0.02399 the farewell's last pause starts past it (at
// 0.024 the run ends at 3,603 s; any key only shortens a run). The window and the page
// in real time keep the same floor: 0.024 is already an hour of show.
inline constexpr double slowest_speed = 0.024;
// The fastest: all the work then takes 0.09 s of the show; faster changes nothing a
// frame could show.
inline constexpr double fastest_speed = 1000;

// The factor a value spells: a decimal number (1.5, 2e1) in the range. Hexadecimal, inf
// and nan are no factors, nor are blanks around the number.
std::optional<double> read_speed(const std::string& text);

// "from 0.024 to 1000", for the help texts.
std::string speed_limits_text();

// --speed's help, the same in every program that takes it.
std::string speed_help_text();

// Why text is no factor: "wants a factor from 0.024 to 1000 (2 is twice as fast), not '0'".
std::string speed_refusal(const std::string& text);

// The factor as a decimal text that reads back as the same double.
std::string speed_text(double speed);

}  // namespace vespera
