#pragma once
// The values both command lines (vespera's and vespera-render's) take, as CLI11
// validators. Header only: the two command lines link CLI11, nothing else here does.
//
// Each validator accepts its own spelling only and hands CLI11 a canonical one, so that
// CLI11's own conversion (which reads 010 as octal and 0x10 as hex) has nothing left to
// interpret; each refuses in the words of base/option_words.hpp and base/speed_range.hpp.
#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/option_words.hpp"
#include "base/quoting.hpp"
#include "base/speed_range.hpp"

namespace vespera {

inline CLI::Validator whole_number_from(long lowest, long highest) {
  return CLI::Validator(
      [lowest, highest](std::string& value) -> std::string {
        const auto n = read_whole_number(value, lowest, highest);
        if (!n) return whole_number_refusal(value, lowest, highest);
        value = std::to_string(*n);
        return {};
      },
      "");
}

inline CLI::Validator pace_factor() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto f = read_speed(value);
        if (!f) return speed_refusal(value);
        value = speed_text(*f);
        return {};
      },
      "");
}

// One of the names, handed on as its index.
inline CLI::Validator one_of(std::vector<std::string> names) {
  return CLI::Validator(
      [names = std::move(names)](std::string& value) -> std::string {
        for (std::size_t i = 0; i < names.size(); ++i) {
          if (value == names[i]) {
            value = std::to_string(i);
            return {};
          }
        }
        std::string list;
        for (std::size_t i = 0; i < names.size(); ++i) {
          list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        }
        return "wants " + list + ", not " + in_quotes(value);
      },
      "");
}

// A flag of app given a value ("--mute=maybe"), as one refusal; empty when none is.
inline std::string flag_value_refusal(const std::vector<std::string>& arguments, const CLI::App& app) {
  return flag_value_refusal(arguments, [&](const std::string& name) {
    const CLI::Option* option = app.get_option_no_throw(name);
    return option != nullptr && option->get_expected_max() == 0;
  });
}

}  // namespace vespera
