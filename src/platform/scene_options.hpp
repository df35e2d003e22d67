#pragma once
// The show's scenes as the command lines name them (vespera's --start, vespera-render's
// --start, --stop-after and --shot): one list for the help and one refusal. Header only,
// for the command lines, which link CLI11.
#include <CLI/CLI.hpp>
#include <string>

#include "base/quoting.hpp"
#include "sequence/intro.hpp"

namespace vespera {

// "start opening_frame ... greetings_and_farewell": with blanks between them, where the
// help and the manual page may break the line, which one long word would run past.
inline std::string scene_names_text() {
  std::string names;
  for (const Scene& s : scene_list) names += (names.empty() ? "" : " ") + std::string(s.name);
  return names;
}

// Why a name is no scene ("unknown scene 'x'"), or an empty string.
inline std::string scene_refusal(const std::string& name) {
  return find_scene(name) ? std::string() : "unknown scene " + in_quotes(name);
}

inline CLI::Validator scene_name() {
  return CLI::Validator([](const std::string& value) { return scene_refusal(value); }, "");
}

}  // namespace vespera
