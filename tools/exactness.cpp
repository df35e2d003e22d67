// vespera_exactness: the show on the virtual host, with one line for every scene end and
// for the stills at chosen polls, each carrying a hash of the whole screen (mode, pixels,
// palette, text cells, cursor), and the run's end (time, ticks, polls, final text, sound).
// Every build of the core must print the same lines: the native build and the
// WebAssembly one (whose long double is 128 bits wide, not 80) compute the same show.
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "platform/virtual/virtual_host.hpp"
#include "screen/text_dump.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

// FNV-1a, 64 bits: enough to tell two screens apart.
class Hash {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ULL;
  }
  template <class T>
  void add_value(const T& v) {
    add(&v, sizeof v);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ULL;
};

std::uint64_t screen_hash(const ScreenState& s) {
  Hash h;
  h.add_value(s.mode);
  h.add_value(s.columns);
  h.add_value(s.rows);
  h.add(s.pixels.data(), s.pixels.size());
  for (const Rgb& c : s.palette) {
    h.add_value(c.r);
    h.add_value(c.g);
    h.add_value(c.b);
  }
  for (const TextCell& cell : s.cells) {
    h.add_value(cell.character);
    h.add_value(cell.attribute);
  }
  h.add_value(s.cursor_row);
  h.add_value(s.cursor_column);
  return h.value();
}

struct Run final : SceneObserver, PollObserver {
  const char* name = "";
  std::set<std::uint64_t> still_polls;
  std::uint64_t key_poll = 0;  // press key_at_poll when this poll starts
  PhysicalKey key_at_poll{};
  VirtualHost vh;
  Host host = vh.host();
  Machine m{host};

  void line(const char* what, const std::string& which, const ScreenState& s) {
    std::printf("%s %s %s %016llx\n", name, what, which.c_str(), static_cast<unsigned long long>(screen_hash(s)));
  }
  void scene_started(const char*) override {}
  void scene_ended(const char* scene) override { line("scene", scene, m.screen.state); }
  void before_poll(std::uint64_t n) override {
    if (key_poll != 0 && n == key_poll) vh.press({vh.now(), key_at_poll, {}, std::nullopt});
  }
  void after_poll(std::uint64_t n, const KeyString&) override {
    if (still_polls.count(n) != 0) line("poll", std::to_string(n), m.screen.state);
  }

  void play(bool with_sound) {
    vh.set_terminals(true, false);
    if (with_sound) vh.capture_audio(audio_rate_hz);
    m.scene_observer = this;
    m.system.poll_observer = this;
    const int status = run_show(m);
    line("end", "status=" + std::to_string(status), m.screen.state);
    Hash text;
    text.add(vh.final_text().data(), vh.final_text().size());
    text.add(vh.error_text().data(), vh.error_text().size());
    std::printf("%s clock units=%lld system_ticks=%llu music_ticks=%llu polls=%llu text=%016llx\n", name,
                static_cast<long long>(vh.now()), static_cast<unsigned long long>(vh.system_ticks()),
                static_cast<unsigned long long>(vh.music_ticks()), static_cast<unsigned long long>(vh.polls()),
                static_cast<unsigned long long>(text.value()));
    if (with_sound) {
      Hash sound;
      sound.add(vh.audio().data(), vh.audio().size() * sizeof(std::int16_t));
      std::printf("%s sound samples=%zu %016llx\n", name, vh.audio().size(),
                  static_cast<unsigned long long>(sound.value()));
    }
  }
};

}  // namespace
}  // namespace vespera

int main() {
  using namespace vespera;
  // The runs of tools/golden.sh: the whole show with the renderer's poll stills, twice
  // the pace, Escape 20 s in, and keys at times and at a poll.
  {
    Run run;
    run.name = "show";
    run.still_polls = {1, 50, 500, 2000};
    run.play(true);
  }
  {
    Run run;
    run.name = "fast";
    run.vh.set_speed(2);
    run.play(false);
  }
  {
    Run run;
    run.name = "quit";
    run.vh.press_at(20, {scan::escape, false});
    run.play(true);
  }
  {
    Run run;
    run.name = "keys";
    const auto a = key_for_character('a');
    run.vh.press_at(30, a->first, a->second);
    run.vh.press_at(31, {scan::space, false});
    run.key_poll = 900;
    run.key_at_poll = {scan::f1, false};
    run.play(false);
  }
  return 0;
}
