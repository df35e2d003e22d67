#pragma once
// The speaker's sound as a WAV or FLAC file (by the file's extension), mono, 16-bit.
#include <cstdint>
#include <string>
#include <vector>

namespace vespera {

enum class AudioFormat { wav, flac };

// The format a file name asks for, if it names one.
bool audio_format_of(const std::string& path, AudioFormat& format);

// The reason on failure, else empty. Written whole or not at all.
std::string write_audio_file(const std::string& path, AudioFormat format, const std::vector<std::int16_t>& samples,
                             int sample_rate);

}  // namespace vespera
