#include "render/audio_file.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace vespera {
namespace {

// A file in memory for libsndfile's virtual I/O.
struct MemoryFile {
  std::string bytes;
  sf_count_t position = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? memory_length(user) : 0;
  // A refused seek leaves the position as it was; one past the end is allowed, and a later write
  // fills the gap with zeros.
  if (base + offset < 0) return -1;
  m->position = base + offset;
  return m->position;
}

sf_count_t memory_read(void* to, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  // At position 8 of 10 bytes, a request for 4 gets 2; past the end it gets 0.
  const sf_count_t available = std::max<sf_count_t>(0, memory_length(user) - m->position);
  const sf_count_t n = std::min(count, available);
  std::memcpy(to, m->bytes.data() + m->position, static_cast<std::size_t>(n));
  m->position += n;
  return n;
}

sf_count_t memory_write(const void* from, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  const auto end = static_cast<std::size_t>(m->position + count);
  // The string only grows: writing 4 bytes at position 4 of a longer file overwrites them and
  // keeps the rest. Resizing can move the buffer, so data() is taken afterwards.
  if (end > m->bytes.size()) m->bytes.resize(end);
  std::memcpy(m->bytes.data() + m->position, from, static_cast<std::size_t>(count));
  m->position += count;
  return count;
}

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

}  // namespace

// Leaves format unchanged when it returns false.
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

Checked<std::string> encode_audio(AudioFormat format, const std::vector<std::int16_t>& samples, int sample_rate) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = (format == AudioFormat::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  MemoryFile file;
  // Two bytes a sample and some room for headers; this only saves regrowth, as memory_write()
  // extends the string when needed.
  file.bytes.reserve(samples.size() * sizeof(std::int16_t) + 1024);
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  // There is no handle to ask after a failed open, so the library's global error is read.
  if (f == nullptr) return Failure(sf_strerror(nullptr));
  const auto count = static_cast<sf_count_t>(samples.size());
  const bool written = sf_write_short(f, samples.data(), count) == count;
  // Closing completes the file, so it comes before the bytes are taken, and it happens even after
  // a short write to release the handle.
  const bool closed = sf_close(f) == 0;
  if (!written || !closed) return Failure("the sound encoder failed");
  return std::move(file.bytes);
}

Failure write_audio_file(const OutputTarget& target, AudioFormat format, const std::vector<std::int16_t>& samples,
                         int sample_rate) {
  Checked<std::string> bytes = encode_audio(format, samples, sample_rate);
  if (!bytes.ok()) return write_fault(target.name, target.option, bytes.failure().why());
  return write_output(target, bytes.value());
}

}  // namespace vespera
