#pragma once
// The values both command lines (vespera's and vespera-render's) take, as CLI11
// validators, and the help, the version and the refusals both print, so that the two
// read alike. Header only: the two command lines link CLI11, nothing else here does.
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
#include "build_commit.hpp"
#include "build_settings.hpp"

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

// The help in the programs' own words: "--fps N" and the option's text filled to the
// help's width, without CLI11's additions (":INT", defaults, "...", "REQUIRED"); each
// text says itself what the option takes and whether it may be given again.
class HelpFormatter : public CLI::Formatter {
 public:
  static constexpr std::size_t option_column = 24;  // "  --contact-sheet FILE" and a blank
  HelpFormatter() { column_width(option_column); }
  std::string make_description(const CLI::App* app) const override {
    return fill_lines(app->get_description(), help_width) + "\n";
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_type_size() != 0 ? " " + option->get_type_name() : "";
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return fill_lines(option->get_description(), help_width - option_column);
  }
};

// "vespera-render 0.1.0", and the commit on a line of its own when built from git.
inline std::string version_text(const std::string& program) {
  std::string text = program + " " + std::string(build::version);
  if (!build::commit.empty()) text += "\nbuilt from commit " + std::string(build::commit);
  return text;
}

// --help and --version as both programs word them; footer: the text below the options.
inline void set_up_help(CLI::App& app, const std::string& program, const std::string& footer) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "show this help and exit");
  app.set_version_flag("--version", version_text(program), "show the version and exit");
  app.footer(footer);
}

// CLI11's refusal in the programs' words, without the program's name: an option at the end
// without its value, which CLI11 words as "--fps: 1 required N missing", is "--fps wants a
// value"; arguments the parser left are named as the user typed them.
inline std::string parse_fault(const CLI::ParseError& error, const std::vector<std::string>& arguments,
                               const CLI::App& app) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    return see_help(one_line(unexpected_argument(arguments, app.remaining())));
  }
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const auto colon = what.find(':');
    if (colon != std::string::npos && what.find(" missing") != std::string::npos) {
      return see_help(what.substr(0, colon) + " wants a value");
    }
  }
  return see_help(one_line(what));
}

}  // namespace vespera
