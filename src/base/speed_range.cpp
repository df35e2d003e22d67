/*
 * Reads a pace factor and words the help and the refusal that go with it. The check and the
 * messages take their limits from the same two constants, so they change together.
 */
#include "base/speed_range.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/quoting.hpp"

namespace vespera {
namespace {

constexpr const char* speed_example = "2 is twice as fast";

}  // namespace
namespace {

std::string limit_text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

}  // namespace

std::optional<double> read_speed(const std::string& text) {
  // strtod alone would take leading blanks, hex ("0x10" is 16), inf and nan.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
  // strtod sets errno on a range error but does not clear it on success, so an old error would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double f = std::strtod(text.c_str(), &end);
  // The end check refuses text read only in part: 1.5.2 stops after 1.5, and 1e after 1.
  if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(f)) return std::nullopt;
  if (!(f >= slowest_speed && f <= fastest_speed)) return std::nullopt;
  return f;
}

std::string speed_limits_text() { return "from " + limit_text(slowest_speed) + " to " + limit_text(fastest_speed); }

std::string speed_help_text() {
  return "pace factor " + speed_limits_text() + " (" + std::string(speed_example) +
         "); music and pauses keep their own time";
}

std::string speed_refusal(const std::string& text) {
  return "wants a factor " + speed_limits_text() + " (" + std::string(speed_example) + "), not " + in_quotes(text);
}

std::string speed_text(double speed) {
  char text[32];
  // Seventeen significant digits tell any two doubles apart; limit_text's %g keeps only six.
  std::snprintf(text, sizeof text, "%.17g", speed);
  return text;
}

}  // namespace vespera
