// The synthesiser's cost per second of audio, and the music-string reader's per string.
#include <benchmark/benchmark.h>

#include <vector>

#include "music/music_string.hpp"
#include "platform/square_synth.hpp"
#include "sequence/tunes.hpp"

namespace vespera {
namespace {

// Times two separate things: the synthesiser rendering one second of samples per pass, and the
// music reader going through a whole string per pass. The synth and its buffer are kept across
// passes while the divisor changes, so each second follows on from the last.
void BM_SynthOneSecond(benchmark::State& state) {
  SquareSynth synth(audio_rate_hz);
  synth.set_speaker(true);
  std::vector<std::int16_t> buffer(audio_rate_hz);
  const std::uint16_t divisors[] = {1139, 1355, 2032, 151};  // 1047, 880, 587 and 7902 Hz
  int i = 0;
  for (auto _ : state) {
    synth.set_divisor(divisors[i++ % 4]);
    synth.render(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetLabel("per second of 48 kHz audio");
}
BENCHMARK(BM_SynthOneSecond)->Unit(benchmark::kMicrosecond);

// Settings and reader are made inside the loop, so each pass reads the string from its start. Only
// the requests are counted; nothing is played.
void BM_ReadMusicString(benchmark::State& state, std::string_view music) {
  for (auto _ : state) {
    MusicSettings s;
    s.background = true;
    MusicReader reader(music, s);
    int n = 0;
    while (reader.next_request()) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK_CAPTURE(BM_ReadMusicString, jingle, tunes::jingle);
BENCHMARK_CAPTURE(BM_ReadMusicString, first_tune, tunes::first_tune);
BENCHMARK_CAPTURE(BM_ReadMusicString, star_tune, tunes::star_tune);
BENCHMARK_CAPTURE(BM_ReadMusicString, arpeggio, tunes::arpeggio);

}  // namespace
}  // namespace vespera
