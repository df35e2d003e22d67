#pragma once
// The window's own sound keys: mute, quieter and louder, on top of the --volume the
// program started with. Pure: the host turns the level into the gain it ramps to on
// the audio thread.
#include <algorithm>
#include <cstdint>

namespace vespera {

enum class SoundKey : std::uint8_t { mute, quieter, louder };

class SoundLevel {
 public:
  static constexpr int step_percent = 10;

  explicit SoundLevel(int volume_percent = 100) : percent_(std::clamp(volume_percent, 0, 100)) {}

  // Mute toggles; quieter and louder move the volume by a step within 0-100, and louder
  // ends a mute, as a desktop's volume keys do.
  void press(SoundKey key) {
    switch (key) {
      case SoundKey::mute: muted_ = !muted_; break;
      case SoundKey::quieter: percent_ = std::max(0, percent_ - step_percent); break;
      case SoundKey::louder:
        percent_ = std::min(100, percent_ + step_percent);
        muted_ = false;
        break;
    }
  }
  int percent() const { return percent_; }
  bool muted() const { return muted_; }
  // The gain on a sound made at made_percent (above 0): exactly 1 while the level is
  // the one it was made at, so that the samples stay those of --volume.
  float gain(int made_percent) const {
    if (muted_) return 0.0f;
    if (percent_ == made_percent) return 1.0f;
    return static_cast<float>(percent_) / static_cast<float>(made_percent);
  }

 private:
  int percent_;
  bool muted_ = false;
};

}  // namespace vespera
