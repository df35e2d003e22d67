#include "render/audio_file.hpp"

#include <sndfile.h>

#include <cerrno>
#include <cstring>

#include "render/output_file.hpp"

namespace vespera {

bool audio_format_of(const std::string& path, AudioFormat& format) {
  if (has_extension(path, ".wav")) {
    format = AudioFormat::wav;
    return true;
  }
  if (has_extension(path, ".flac")) {
    format = AudioFormat::flac;
    return true;
  }
  return false;
}

std::string write_audio_file(const std::string& path, AudioFormat format, const std::vector<std::int16_t>& samples,
                             int sample_rate) {
  OutputFile out(path);
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = (format == AudioFormat::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(out.temp_path().c_str(), SFM_WRITE, &info);
  if (f == nullptr) return sf_strerror(nullptr);
  const auto count = static_cast<sf_count_t>(samples.size());
  const bool ok = sf_write_short(f, samples.data(), count) == count;
  sf_close(f);
  if (!ok) return "could not write the samples";
  if (!out.commit()) return std::strerror(errno);
  return {};
}

}  // namespace vespera
