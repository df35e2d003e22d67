// vespera's command line as a pure function: every option with good and bad values.
#include <gtest/gtest.h>

#include <functional>

#include "app/player_options.hpp"
#include "build_commit.hpp"
#include "build_settings.hpp"

namespace vespera {
namespace {

using Args = std::vector<std::string>;

// An empty argument list is a valid command line, so the values below are what an option holds
// when nobody names it. A default changed in the parser has to be changed here too.
TEST(PlayerOptions, NoArgumentsPlayWithTheDefaults) {
  const PlayerCommandLine c = parse_player_command_line({});
  // The assertion leaves the test before any setting is read, and it prints the parser's own text
  // as the reason.
  ASSERT_EQ(c.outcome, CommandLineOutcome::play) << c.text;
  const PlayerSettings& s = c.options.settings;
  EXPECT_EQ(s.scale, 3) << "960x720, the window of before";
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.scaling, Scaling::sharp);
  EXPECT_EQ(s.aspect, Aspect::four_three);
  EXPECT_EQ(s.speed, 1.0);
  EXPECT_EQ(s.volume_percent, 100);
  EXPECT_FALSE(s.mute);
  EXPECT_EQ(s.keys, KeySource::automatic);
  EXPECT_FALSE(c.options.loop);
  EXPECT_FALSE(s.captions);
  EXPECT_EQ(c.exit_status(), 0);
}

// Each row pairs arguments with a predicate, so one loop can check fields of different types. A
// row checks just the fields its predicate reads, not that the others kept their defaults.
TEST(PlayerOptions, GoodValuesReachTheOptions) {
  struct Case {
    Args args;
    std::function<bool(const PlayerOptions&)> holds;
  };
  // The rows cover both spellings of a value, "--scale 1" and "--scale=16", and both ends of the
  // ranges. A repeated or opposite option is no error: the last one wins, so "--scale 2 --scale 5"
  // gives 5 and "--hold --no-hold" gives off. Speeds are compared with ==, so "0.024" must parse
  // to the very double that the literal gives; a detour through float would fail.
  const Case cases[] = {
      {{"--fullscreen"}, [](const PlayerOptions& o) { return o.settings.fullscreen; }},
      {{"--scale", "1"}, [](const PlayerOptions& o) { return o.settings.scale == 1; }},
      {{"--scale=16"}, [](const PlayerOptions& o) { return o.settings.scale == 16; }},
      {{"--scale", "010"}, [](const PlayerOptions& o) { return o.settings.scale == 10; }},  // decimal, not octal
      {{"--scale", "2", "--scale", "5"}, [](const PlayerOptions& o) { return o.settings.scale == 5; }},
      {{"--scaling", "sharp"}, [](const PlayerOptions& o) { return o.settings.scaling == Scaling::sharp; }},
      {{"--scaling", "nearest"}, [](const PlayerOptions& o) { return o.settings.scaling == Scaling::nearest; }},
      {{"--scaling=smooth"}, [](const PlayerOptions& o) { return o.settings.scaling == Scaling::smooth; }},
      {{"--aspect", "4:3"}, [](const PlayerOptions& o) { return o.settings.aspect == Aspect::four_three; }},
      {{"--aspect", "1:1"}, [](const PlayerOptions& o) { return o.settings.aspect == Aspect::square; }},
      {{"--speed", "2"}, [](const PlayerOptions& o) { return o.settings.speed == 2.0; }},
      {{"--speed", "0.024"}, [](const PlayerOptions& o) { return o.settings.speed == 0.024; }},
      {{"--speed", "1e3"}, [](const PlayerOptions& o) { return o.settings.speed == 1000.0; }},
      {{"--speed", "0.5"}, [](const PlayerOptions& o) { return o.settings.speed == 0.5; }},
      {{"--volume", "0"}, [](const PlayerOptions& o) { return o.settings.volume_percent == 0; }},
      {{"--volume", "50"}, [](const PlayerOptions& o) { return o.settings.volume_percent == 50; }},
      {{"--volume", "100"}, [](const PlayerOptions& o) { return o.settings.volume_percent == 100; }},
      {{"--mute"}, [](const PlayerOptions& o) { return o.settings.mute; }},
      {{"--loop"}, [](const PlayerOptions& o) { return o.loop; }},
      {{"--captions"}, [](const PlayerOptions& o) { return o.settings.captions; }},
      {{"--keys", "window"}, [](const PlayerOptions& o) { return o.settings.keys == KeySource::window; }},
      {{"--keys", "stdin"}, [](const PlayerOptions& o) { return o.settings.keys == KeySource::standard_input; }},
      {{"--keys", "auto"}, [](const PlayerOptions& o) { return o.settings.keys == KeySource::automatic; }},
      {{}, [](const PlayerOptions& o) { return o.settings.hold == FinalHold::automatic; }},
      {{"--hold"}, [](const PlayerOptions& o) { return o.settings.hold == FinalHold::on; }},
      {{"--no-hold"}, [](const PlayerOptions& o) { return o.settings.hold == FinalHold::off; }},
      {{"--no-hold", "--hold"}, [](const PlayerOptions& o) { return o.settings.hold == FinalHold::on; }},
      {{"--hold", "--no-hold"}, [](const PlayerOptions& o) { return o.settings.hold == FinalHold::off; }},
      {{"--fullscreen", "--scale", "4", "--scaling", "nearest", "--aspect", "1:1", "--speed", "3", "--volume", "7",
        "--mute", "--loop", "--keys", "stdin"},
       [](const PlayerOptions& o) {
         // Nine options at once must not disturb each other. The loop flag is read from the
         // options themselves, the rest from their settings.
         const PlayerSettings& s = o.settings;
         return s.fullscreen && s.scale == 4 && s.scaling == Scaling::nearest && s.aspect == Aspect::square &&
                s.speed == 3.0 && s.volume_percent == 7 && s.mute && o.loop && s.keys == KeySource::standard_input;
       }},
  };
  for (const Case& c : cases) {
    const PlayerCommandLine r = parse_player_command_line(c.args);
    // A predicate cannot be printed, so the arguments stand for the row in a failure message.
    const std::string shown = testing::PrintToString(c.args);
    // A row that does not parse ends the whole test, since its options would mean nothing; a wrong
    // value below is reported and the next row still runs.
    ASSERT_EQ(r.outcome, CommandLineOutcome::play) << shown << ": " << r.text;
    EXPECT_TRUE(c.holds(r.options)) << shown;
  }
}

// Every row must be refused with the same shape of report: status 2, one line, the row's fragment
// in it and a pointer to the help.
TEST(PlayerOptions, BadValuesAreOneLineAndStatusTwo) {
  struct Case {
    Args args;
    std::string says;  // a part of the line
  };
  // Numbers are tried just outside their range (0 and 17 for a scale of 1 to 16) and in forms a
  // lenient parser would take: hexadecimal, a leading space, a trailing "x" or "%". "nan" needs
  // its own care, as it compares false with both limits and slips through a check for too small or
  // too large. An empty separate value is quoted as '', while "--scale=" counts as no value. After
  // "--" even "--loop" is a plain argument, refused like "show.mp4".
  const Case cases[] = {
      {{"--scale", "0"}, "--scale: wants a whole number from 1 to 16, not '0'"},
      {{"--scale", "17"}, "not '17'"},
      {{"--scale", "-1"}, "not '-1'"},
      {{"--scale", "2.5"}, "not '2.5'"},
      {{"--scale", "abc"}, "not 'abc'"},
      {{"--scale", "0x4"}, "not '0x4'"},
      {{"--scale", " 3"}, "not ' 3'"},
      {{"--scale", ""}, "not ''"},
      {{"--scale"}, "--scale wants a value"},
      {{"--scale="}, "--scale wants a value"},
      {{"--scaling", "bilinear"}, "--scaling: wants sharp, nearest or smooth, not 'bilinear'"},
      {{"--scaling", "SHARP"}, "not 'SHARP'"},
      {{"--scaling", "0"}, "not '0'"},
      {{"--scaling"}, "--scaling wants a value"},
      {{"--aspect", "16:9"}, "--aspect: wants 4:3 or 1:1, not '16:9'"},
      {{"--aspect", "4/3"}, "not '4/3'"},
      {{"--speed", "0"}, "--speed: wants a factor from 0.024 to 1000 (2 is twice as fast), not '0'"},
      {{"--speed", "0.01"}, "not '0.01'"},
      {{"--speed", "1000.5"}, "not '1000.5'"},
      {{"--speed", "1e30"}, "not '1e30'"},
      {{"--speed", "-2"}, "not '-2'"},
      {{"--speed", "nan"}, "not 'nan'"},
      {{"--speed", "inf"}, "not 'inf'"},
      {{"--speed", "0x10"}, "not '0x10'"},
      {{"--speed", "fast"}, "not 'fast'"},
      {{"--speed", "2x"}, "not '2x'"},
      {{"--volume", "101"}, "--volume: wants a whole number from 0 to 100, not '101'"},
      {{"--volume", "-5"}, "not '-5'"},
      {{"--volume", "50%"}, "not '50%'"},
      {{"--volume", "1e2"}, "not '1e2'"},
      {{"--volume"}, "--volume wants a value"},
      {{"--keys", "keyboard"}, "--keys: wants auto, window or stdin, not 'keyboard'"},
      {{"--keys", "a\nb"}, "not 'a\\nb'"},
      {{"--mute=maybe"}, "--mute"},
      {{"--fullscreen=sometimes"}, "--fullscreen"},
      {{"--what"}, "--what"},
      {{"-x"}, "-x"},
      {{"show.mp4"}, "show.mp4"},
      {{"--", "--loop"}, "--loop"},
  };
  for (const Case& c : cases) {
    const PlayerCommandLine r = parse_player_command_line(c.args);
    const std::string shown = testing::PrintToString(c.args);
    ASSERT_EQ(r.outcome, CommandLineOutcome::usage_error) << shown;
    EXPECT_EQ(r.exit_status(), 2) << shown;
    // Searching backwards from position 0 can match at the very start only, so npos means that the
    // text does not begin with the program's name.
    EXPECT_EQ(r.text.rfind("vespera", 0), std::string::npos) << "the report names the program: " << r.text;
    EXPECT_NE(r.text.find(c.says), std::string::npos) << shown << " says: " << r.text;
    // There is no line break at all, not even a closing one, unlike the help and version texts.
    // The row with "a\nb" passes because the value is shown escaped.
    EXPECT_EQ(r.text.find('\n'), std::string::npos) << shown << ": one line";
    EXPECT_NE(r.text.find("(see --help)"), std::string::npos) << r.text;
  }
}

TEST(PlayerOptions, HelpNamesEveryOptionTheKeysAndTheExitStatuses) {
  // The last list shows that help wins over an option that would otherwise lead to playing.
  for (const Args& args : {Args{"--help"}, Args{"-h"}, Args{"--loop", "--help"}}) {
    const PlayerCommandLine r = parse_player_command_line(args);
    ASSERT_EQ(r.outcome, CommandLineOutcome::print);
    EXPECT_EQ(r.exit_status(), 0);
    const std::string& help = r.text;
    EXPECT_EQ(help.rfind("vespera plays the 1995 intro", 0), 0u) << "a description first";
    EXPECT_NE(help.find("\nUsage: vespera [OPTIONS]\n"), std::string::npos);
    for (const char* option :
         {"-h,--help", "--version", "--fullscreen", "--scale N", "--scaling LOOK", "--aspect 4:3|1:1", "--speed F",
          "--volume 0-100", "--mute", "--loop", "--captions", "--keys SOURCE", "--hold", "--no-hold"}) {
      // The line break and two spaces before the name, and the space after it, tie the match to
      // the start of an option's own line. Without them "--scale" could be found in running text
      // and prove nothing.
      EXPECT_NE(help.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    }
    // The positions serve twice: to check the order of the sections and as starting points for the
    // searches below.
    const auto keys = help.find("\nKeys:\n"), input = help.find("\nStandard input:\n"),
               status = help.find("\nExit status:\n");
    // The three must be found before they are compared: npos is the largest value, so a missing
    // later section would pass as being in order.
    ASSERT_NE(keys, std::string::npos);
    ASSERT_NE(input, std::string::npos);
    ASSERT_NE(status, std::string::npos);
    EXPECT_LT(keys, input);
    EXPECT_LT(input, status);
    for (const char* key :
         {"Escape", "space", "F11, Alt+Enter", "F12", "Pause", "F8, Mute", "F9, Volume Down", "F10, Volume Up"}) {
      // The search starts at the keys' heading, so a mention further up does not count.
      EXPECT_NE(help.find("\n  " + std::string(key) + " ", keys), std::string::npos) << key;
    }
    for (const char* line : {"\n  0  ", "\n  1  ", "\n  2  "}) EXPECT_NE(help.find(line, status), std::string::npos);
    EXPECT_NE(help.find("turning star"), std::string::npos) << "where Escape does not quit";
    EXPECT_EQ(help.back(), '\n');
  }
}

TEST(PlayerOptions, VersionIsTheProjectsWithTheCommit) {
  const PlayerCommandLine r = parse_player_command_line({"--version"});
  ASSERT_EQ(r.outcome, CommandLineOutcome::print);
  const std::string first = "vespera " + std::string(build::version) + "\n";
  // substr cuts at the end of a shorter text instead of throwing, so a truncated answer fails as a
  // plain mismatch.
  EXPECT_EQ(r.text.substr(0, first.size()), first);
  // Without a commit the first line is the whole answer; with one, exactly one more line follows.
  // Comparing the full text rules out anything extra.
  if (build::commit.empty()) {
    EXPECT_EQ(r.text, first);
  } else {
    EXPECT_EQ(r.text, first + "built from commit " + std::string(build::commit) + "\n");
  }
}

}  // namespace
}  // namespace vespera
