// Any byte stream as the redirected keyboard of a whole show on the virtual host: each
// poll reads one byte, Escape quits, space ends the star, and the program ends where the
// input does. Every run ends with status 0 and one of the texts the show can leave.
//
// The target sets a time limit above the show's own length: no input can lengthen the
// show (redirected bytes never cut a pause and polls only read), so a run that reaches
// it is a show that does not end, and a finding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "platform/virtual/virtual_host.hpp"
#include "screen/text_dump.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

using fuzz::finding;

constexpr double time_limit_seconds = 120;  // the whole show lasts about 105 s

struct TimeUp {};

// Stops a run that goes on past the limit.
struct LimitWatch final : PollObserver {
  explicit LimitWatch(const VirtualHost& vh) : vh(vh) {}
  const VirtualHost& vh;
  ClockUnits limit = static_cast<ClockUnits>(time_limit_seconds * units_per_second);
  void before_poll(std::uint64_t) override {
    if (vh.now() > limit) throw TimeUp{};
  }
  void after_poll(std::uint64_t, const KeyString&) override {}
};

struct Endings {
  std::string farewell;
  std::string quit;
};

// The texts of a show that runs to its end and of one quit with Escape.
const Endings& endings() {
  static const Endings e = [] {
    Endings out;
    for (const bool quit : {false, true}) {
      VirtualHost vh;
      vh.set_input(std::string(100'000, quit ? '\x1b' : 'x'));
      Host host = vh.host();
      Machine m(host);
      run_show(m);
      (quit ? out.quit : out.farewell) = vh.final_text();
    }
    return out;
  }();
  return e;
}

// How the runs of this process ended, printed when it exits (scripts/fuzz adds them up).
struct Tally {
  std::uint64_t runs = 0, farewells = 0, quits = 0, input_ends = 0;
  double longest_seconds = 0, show_seconds = 0;
  Tally() {
    std::atexit([] {
      const Tally& t = tally();
      std::fprintf(stderr,
                   "shows: %llu runs, %llu to the farewell, %llu quit, %llu at the end of input; %.0f s of "
                   "show in all, the longest %.1f s\n",
                   static_cast<unsigned long long>(t.runs), static_cast<unsigned long long>(t.farewells),
                   static_cast<unsigned long long>(t.quits), static_cast<unsigned long long>(t.input_ends),
                   t.show_seconds, t.longest_seconds);
    });
  }
  static Tally& tally() {
    static Tally t;
    return t;
  }
};

}  // namespace
}  // namespace vespera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vespera;
  const Endings& known = endings();
  VirtualHost vh;
  vh.set_input(std::string(reinterpret_cast<const char*>(data), size));
  vh.set_time_limit(time_limit_seconds);
  Host host = vh.host();
  Machine m(host);
  LimitWatch watch(vh);
  m.system.poll_observer = &watch;
  int status = -1;
  try {
    status = run_show(m);
  } catch (const TimeUp&) {
    finding("the show ran past " + std::to_string(time_limit_seconds) + " s");
  } catch (const std::exception& e) {
    finding(std::string("an exception left the program: ") + e.what());
  }
  FUZZ_REQUIRE(status == 0, "status " + std::to_string(status) + ": " + vh.error_text());
  FUZZ_REQUIRE(vh.error_text().empty(), "an error report: " + vh.error_text());
  FUZZ_REQUIRE(m.system.poll_count <= size + 1, "more polls than input bytes");
  const std::string& text = vh.final_text();
  FUZZ_REQUIRE(fuzz::valid_utf8(text), "the final text is not UTF-8");
  Tally& tally = Tally::tally();
  ++tally.runs;
  tally.show_seconds += vh.seconds();
  tally.longest_seconds = std::max(tally.longest_seconds, vh.seconds());
  if (m.system.poll_count == size + 1) {
    // The input ran out at a poll: every poll is on the graphics screen, and going back
    // to the console's text mode clears it.
    FUZZ_REQUIRE(text.empty(), "the end of input left a text:\n" + text);
    ++tally.input_ends;
  } else {
    // The show ended with input left: quit by an Escape at the last poll it made, or
    // at its own end after the farewell.
    FUZZ_REQUIRE(m.system.poll_count > 0, "the show ended before its first poll");
    const bool escaped = data[m.system.poll_count - 1] == escape_code;
    FUZZ_REQUIRE(text == (escaped ? known.quit : known.farewell),
                 std::string(escaped ? "Escape" : "the end") + " left another text:\n" + text);
    ++(escaped ? tally.quits : tally.farewells);
  }
  return 0;
}
