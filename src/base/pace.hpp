#pragma once
// Time and the show's pace.
//
// The show has no clock: its pace is what its work cost on a mid-1990s PC. Every
// service charges the modelled cost of what it did, from the one table below; the
// hosts turn charged time into waiting (real time) or simply add it up (virtual time).
#include <cstdint>

namespace vespera {

// Time is counted in 1/1024 of a cycle of the PC timer's input clock, so that both
// timer ticks are whole numbers and small costs stay exact.
using ClockUnits = std::int64_t;

inline constexpr std::int64_t pit_clock_hz = 1193180;  // the PC timer's input clock
inline constexpr ClockUnits units_per_pit_cycle = 1024;
inline constexpr ClockUnits units_per_second = pit_clock_hz * units_per_pit_cycle;
// The system tick: the timer's standard rate, 1193180 / 65536 Hz (about 18.2 per second).
inline constexpr ClockUnits system_tick_units = 65536 * units_per_pit_cycle;
// The music tick: the timer raised to 1193180 / 2048 Hz while music plays, 32 per system tick.
inline constexpr ClockUnits music_tick_units = 2048 * units_per_pit_cycle;

// Conversions go through 128 bits: a second is 1.2e9 units, so the products of a few
// seconds already leave 64 bits.
constexpr ClockUnits units_from_ns(std::int64_t ns) {
  return static_cast<ClockUnits>((static_cast<__int128>(ns) * units_per_second + 500'000'000) / 1'000'000'000);
}
constexpr std::int64_t ns_from_units(ClockUnits units) {
  return static_cast<std::int64_t>((static_cast<__int128>(units) * 1'000'000'000 + units_per_second / 2) /
                                   units_per_second);
}
constexpr double seconds_from_units(ClockUnits units) {
  return static_cast<double>(units) / static_cast<double>(units_per_second);
}

// The pace factor (2 = twice as fast) applied to charged work; fractions of a unit
// are carried on, so the total over a run stays exact.
struct PaceFactor {
  double speed = 1.0;
  double remainder = 0.0;

  ClockUnits scale(ClockUnits cost) {
    const double scaled = static_cast<double>(cost) / speed + remainder;
    const auto whole = static_cast<ClockUnits>(scaled);  // never negative: floor
    remainder = scaled - static_cast<double>(whole);
    return whole;
  }
};

// A real-time host whose work has fallen further behind the modelled pace than this
// starts the pace again from now instead of racing to catch up.
inline constexpr ClockUnits real_time_max_lag = units_from_ns(50'000'000);

// The longest run of show time on the virtual pace: the last moment a key script may
// press a key, and the time after which a wait of the show is given up (the slowest pace
// factor's whole show fits in it).
inline constexpr int longest_run_seconds = 3600;

// The VGA screen's refresh rate in its 320x200 and text modes: what a frame of a capture
// is at the screen's own rate.
inline constexpr int screen_refresh_hz = 70;

// The cost table: what one piece of work took on the PC the show was made for.
// Chosen so that a 20-glyph caption redraw with its poll costs about one 70 Hz frame
// (14.3 ms), a color sweep of 4,800 lines about a second and the whole show
// between 1.5 and 3 minutes.
namespace cost {
inline constexpr ClockUnits glyph = units_from_ns(650'000);           // paint one 8x8 cell
inline constexpr ClockUnits print = units_from_ns(200'000);           // one print call, before its glyphs
inline constexpr ClockUnits scroll = units_from_ns(2'000'000);        // move the text area up one row
inline constexpr ClockUnits poll = units_from_ns(100'000);            // one key poll
inline constexpr ClockUnits line = units_from_ns(100'000);            // one line call, before its pixels
inline constexpr ClockUnits pixel = units_from_ns(300);               // one pixel of a line
inline constexpr ClockUnits mode_switch = units_from_ns(20'000'000);  // set a screen mode
inline constexpr ClockUnits clear = units_from_ns(5'000'000);         // clear the screen
inline constexpr ClockUnits palette_entry = units_from_ns(20'000);    // set one palette entry
inline constexpr ClockUnits fill_span = units_from_ns(50'000);        // one span of a region fill
}  // namespace cost

}  // namespace vespera
