#pragma once
// The speaker's sound as a WAV or FLAC file (by the file's extension), mono, 16-bit.
#include <cstdint>
#include <string>
#include <vector>

#include "render/failure.hpp"
#include "render/output_file.hpp"

namespace vespera {

enum class AudioFormat { wav, flac };

// The format a file name asks for, if it names one.
bool audio_format_of(const std::string& path, AudioFormat& format);

// The whole file in memory: the encoder goes back to fill in the header, which a pipe
// or a device could not take.
Checked<std::string> encode_audio(AudioFormat format, const std::vector<std::int16_t>& samples, int sample_rate);

// Writes the sound to target, whole or not at all.
Failure write_audio_file(const OutputTarget& target, AudioFormat format, const std::vector<std::int16_t>& samples,
                         int sample_rate);

}  // namespace vespera
