#pragma once
// The trace: one JSON object per line, in time order, each with the show time "t".
#include <cstdint>
#include <string>

#include "base/keys.hpp"
#include "base/pace.hpp"
#include "music/player.hpp"

namespace vespera {

class Trace {
 public:
  Trace() { text_.reserve(1 << 20); }

  void scene(ClockUnits t, const char* name, bool start);
  // The outputs begin here, at the start of this scene (--start).
  void start(ClockUnits t, const char* scene);
  void entry(ClockUnits t, const NoteEntry& e);
  void key(ClockUnits t, const KeyString& key);
  void mode(ClockUnits t, bool graphics, int columns);
  void exit(ClockUnits t, int status);

  const std::string& text() const { return text_; }

 private:
  void begin(ClockUnits t, const char* event);

  std::string text_;
};

}  // namespace vespera
