/*
 * Builds the trace as text in memory: each event method has begin() open a JSON object with the
 * time and event name, then appends its own fields, the closing brace and a newline. Lines stay in
 * call order; nothing here sorts them by time.
 */
#include "render/trace.hpp"

#include <cstdio>

namespace vespera {

// Leaves the object open for the caller to close. Text past 95 characters would be cut, but the
// event names passed here have at most five letters.
void Trace::begin(ClockUnits t, const char* event) {
  char buffer[96];
  // Microseconds are exact enough to order every event and short enough to read.
  std::snprintf(buffer, sizeof buffer, "{\"t\":%.6f,\"event\":\"%s\"", seconds_from_units(t), event);
  text_ += buffer;
}

void Trace::scene(ClockUnits t, const char* name, bool start) {
  begin(t, "scene");
  text_ += ",\"name\":\"";
  text_ += name;  // scene names are plain identifiers
  text_ += start ? "\",\"phase\":\"start\"}\n" : "\",\"phase\":\"end\"}\n";
}

void Trace::start(ClockUnits t, const char* scene) {
  begin(t, "start");
  text_ += ",\"name\":\"";
  text_ += scene;
  text_ += "\"}\n";
}

void Trace::entry(ClockUnits t, const NoteEntry& e) {
  begin(t, "entry");
  text_ += ",\"counted\":" + std::to_string(e.counted ? 1 : 0) + ",\"ticks\":" + std::to_string(e.ticks) +
           ",\"divisor\":" + std::to_string(e.divisor) + "}\n";
}

// Bytes go out as decimal numbers, so none needs escaping; an empty key gives [].
void Trace::key(ClockUnits t, const KeyString& key) {
  begin(t, "key");
  text_ += ",\"key\":[";
  for (std::size_t i = 0; i < key.size; ++i) {
    if (i > 0) text_ += ',';
    text_ += std::to_string(key.bytes[i]);
  }
  text_ += "]}\n";
}

void Trace::mode(ClockUnits t, bool graphics, int columns) {
  begin(t, "mode");
  text_ += graphics ? ",\"mode\":\"graphics\"" : ",\"mode\":\"text\"";
  text_ += ",\"columns\":" + std::to_string(columns) + "}\n";
}

void Trace::exit(ClockUnits t, int status) {
  begin(t, "exit");
  text_ += ",\"status\":" + std::to_string(status) + "}\n";
}

}  // namespace vespera
