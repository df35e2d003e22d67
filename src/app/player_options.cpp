/*
 * Turns the arguments into a PlayerCommandLine with a CLI11 parser built afresh on each call. Most
 * options are bound by reference to fields of the result, so the parse fills the settings in
 * place, while the hold flags and the start scene are settled from what the parser has collected
 * once it returns. Help, version and bad input leave the parser as exceptions, which are turned
 * into an outcome and its text. A second layer around all this answers other standard exceptions
 * with a usage error.
 */
#include "app/player_options.hpp"

#include <CLI/CLI.hpp>
#include <exception>
#include <optional>
#include <utility>

#include "app/show_driver.hpp"
#include "base/command_line_values.hpp"
#include "base/guard_main.hpp"
#include "platform/scene_options.hpp"
#include "sequence/intro.hpp"

namespace vespera {
namespace {

constexpr const char* description =
    "vespera plays the 1995 intro \"1ST VeSPeRa\" in a window, in real time: the 320x200 screen in "
    "256 colors, the square-wave tunes on the sound card, and the farewell text left on the "
    "terminal it was started from.";

// Laid out by hand (its tables keep their columns), within the help's width.
constexpr const char* footer =
    "Keys:\n"
    "  Escape          quits at the show's poll points, leaving the quit text on the\n"
    "                  terminal; not during the turning star (only space is heard\n"
    "                  there), and not while a tune holds the show (it quits when\n"
    "                  the tune lets go)\n"
    "  space           ends the turning star\n"
    "  any other key   cuts a pause short; the show sees the key afterwards\n"
    "  F11, Alt+Enter  fullscreen on and off\n"
    "  F12             saves the screen as vespera-NNNN.png in the current directory\n"
    "  Pause           holds the show, its time and its sound, until the next key\n"
    "                  press\n"
    "  PageDown        the next scene's start\n"
    "  PageUp          the start of this scene, or of the one before in its first\n"
    "                  2 seconds\n"
    "  Home            the beginning of the show\n"
    "  F8, Mute        sound off and on\n"
    "  F9, Volume Down quieter, by a tenth of the full volume\n"
    "  F10, Volume Up  louder, by a tenth, up to the full volume; ends a mute\n"
    "The window's keys (F8-F12, the sound keys, Pause, PageDown, PageUp, Home) are\n"
    "never the show's; they work while a tune holds the show, during the star and in\n"
    "a Pause. A change of sound is a ramp of a few milliseconds, never a click; with\n"
    "--mute no sound device is opened, so the sound keys have nothing to change.\n"
    "Closing the window, or Ctrl+C in the terminal, ends the program at once.\n"
    "\n"
    "Standard input:\n"
    "  With --keys auto, when standard input is not a terminal each key poll of the\n"
    "  show reads one byte from it instead of the window, and the show ends at the\n"
    "  end of the input: 'vespera </dev/null' stops at the first poll;\n"
    "  'vespera --keys window' reads the window. --keys stdin on a terminal reads it\n"
    "  a key at a time, not echoed, while the show runs.\n"
    "\n"
    "The final text screen:\n"
    "  When standard output is not a terminal (started from a desktop menu) and the\n"
    "  keys come from the window, the window stays on the final screen until a key\n"
    "  press or its close; the text goes to standard output all the same. --hold and\n"
    "  --no-hold choose; with --loop only the real end is held.\n"
    "\n"
    "Exit status:\n"
    "  0  the show ended: its farewell, Escape, the window closed, Ctrl+C or a\n"
    "     termination signal\n"
    "  1  an error; its report is on the screen and on standard error\n"
    "  2  a bad command line; nothing was opened\n";

// The one error line, without the program's name: CLI11's messages may hold a line break
// or a raw argument.
std::string usage_line(const std::string& message) { return one_line(message); }

// The outcome is play by default and stays so unless a catch clause changes it. After help or an
// error the options may hold values stored before the parser stopped, so they count only when the
// outcome is play.
PlayerCommandLine parse(const std::vector<std::string>& arguments) {
  PlayerCommandLine result;
  // CLI11 keeps references to the fields of s, so result has to stay in place until app.parse has
  // returned.
  PlayerSettings& s = result.options.settings;
  CLI::App app{description, player_program};
  set_up_help(app, player_program, footer);
  // A later option overrides an earlier one, as a launcher's options are overridden by the viewer's.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  // The take-last policy reaches only options added after it was set, so a new option belongs
  // below it. With it, "--scale 2 --scale 5" gives 5; CLI11's own default for such an option is to
  // refuse the repeat.
  app.add_flag("--fullscreen", s.fullscreen, "start fullscreen");
  // The range and the default in this help text are typed by hand, while the check takes its
  // bounds from PlayerSettings: a change there has to be repeated here.
  app.add_option("--scale", s.scale, "the first window size: N times 320x240 (1-16, default 3)")
      ->type_name("N")
      ->transform(whole_number_from(PlayerSettings::smallest_scale, PlayerSettings::largest_scale));
  app.add_option("--scaling", s.scaling,
                 "sharp (default): whole multiples of each pixel, then smooth to the window's size; "
                 "nearest: whole multiples only, with a border; smooth: bilinear all the way")
      ->type_name("LOOK")
      ->transform(one_of({scaling_names.begin(), scaling_names.end()}));
  app.add_option("--aspect", s.aspect, "4:3 (default) as the show was seen on a CRT, or 1:1 for square pixels")
      ->type_name("4:3|1:1")
      ->transform(one_of({"4:3", "1:1"}));
  app.add_option("--speed", s.speed, speed_help_text())->type_name("F")->transform(pace_factor());
  app.add_option("--volume", s.volume_percent, "sound volume in percent (default 100)")
      ->type_name("0-100")
      ->transform(whole_number_from(0, 100));
  app.add_flag("--mute", s.mute, "no sound; no sound device is opened");
  app.add_flag("--loop", result.options.loop,
               "play the show again and again until Escape or the window is closed; the terminal text is "
               "written once, at the end");
  // Holds the scene's name as given, to be looked up after the parse. The parser writes to it by
  // reference, and it stays empty when --start is absent.
  std::string start;
  app.add_option(
         "--start", start,
         "begin at SCENE's start, exactly as the whole show has it there: the show before it runs in an "
         "instant, unseen and unheard; SCENE is one of " +
             [] {
               // As people count them, and as the window's title numbers them.
               std::string names;
               // Counts from 1, so entry 0 of scene_list is not among the names offered.
               for (std::size_t i = 1; i < scene_list.size(); ++i) {
                 names += (names.empty() ? "" : ", ") + std::string(scene_list[i].name) + " (" +
                          std::to_string(scene_number(i)) + ")";
               }
               return names;
             }())
      ->type_name("SCENE")
      ->check(scene_name());
  app.add_flag("--captions", s.captions,
               "write each line of text the show's screens show (captions, story, greetings, the final text) "
               "to standard error as it appears, for a screen reader on the terminal or a log");
  app.add_option("--keys", s.keys,
                 "where the show's keys come from: window, stdin, or auto (default): standard input when it is "
                 "not a terminal")
      ->type_name("SOURCE")
      ->transform(one_of({"auto", "window", "stdin"}));
  // The later of the two wins (read from the order they came in, after the parse).
  const CLI::Option* hold = app.add_flag("--hold")->disable_flag_override()->description(
      "keep the window on the final text screen until a key press or its close (the default when "
      "standard output is not a terminal and the keys come from the window)");
  // Neither hold flag is bound to a variable; the two pointers are kept to be compared with the
  // parse order below. Without disable_flag_override, "--no-hold=false" would be accepted and
  // still stand in that order, and so would turn the hold off.
  const CLI::Option* no_hold =
      app.add_flag("--no-hold")->disable_flag_override()->description("end at the final text screen");
  // Ties the numbers of KeySource to the order of the names given to --keys: auto 0, window 1,
  // stdin 2. Whoever reorders either has to reorder the other.
  static_assert(static_cast<int>(KeySource::automatic) == 0 && static_cast<int>(KeySource::window) == 1 &&
                static_cast<int>(KeySource::standard_input) == 2);
  // The same tie for --aspect, where "4:3" comes first and "1:1" second.
  static_assert(static_cast<int>(Aspect::four_three) == 0 && static_cast<int>(Aspect::square) == 1);

  // CLI11 takes the first element as the program's name and skips it, so one is put in front. The
  // other pointers lead into the strings of arguments, which must stay unchanged until the parse
  // is over.
  std::vector<const char*> argv{player_program};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  try {
    // Runs before the parse, so a refusal here wins even over --help on the same command line.
    // Thrown as a ParseError, it takes the same way to the error line as the parser's own faults.
    const std::string flag_value = flag_value_refusal(arguments, app);
    if (!flag_value.empty()) throw CLI::ParseError(flag_value, CLI::ExitCodes::ConversionError);
    app.parse(static_cast<int>(argv.size()), argv.data());
    // The take-last policy works within one option and cannot choose between two. The parse order
    // has an entry for each time a flag was given, so "--hold --no-hold --hold" sets on, off, on
    // and ends with on. With neither flag, s.hold keeps its default.
    for (const CLI::Option* given : app.parse_order()) {
      if (given == hold || given == no_hold) s.hold = given == hold ? FinalHold::on : FinalHold::off;
    }
    if (!start.empty()) result.options.start_scene = find_scene(start).value_or(0);
  } catch (const CLI::CallForHelp&) {
    // The help and version exceptions derive from CLI::ParseError, so their clauses must stay
    // ahead of that one; otherwise --help would end as a usage error with status 2.
    result.outcome = CommandLineOutcome::print;
    result.text = app.help();
  } catch (const CLI::CallForVersion&) {
    result.outcome = CommandLineOutcome::print;
    result.text = player_version_text() + "\n";
  } catch (const CLI::ParseError& e) {
    result.outcome = CommandLineOutcome::usage_error;
    result.text = usage_line(parse_fault(e, arguments, app));
  }
  return result;
}

}  // namespace

std::string player_version_text() { return version_text(player_program); }

// Catches what parse lets through: exceptions from setting up the options, which happens outside
// its try block, and those that are not a ParseError.
PlayerCommandLine parse_player_command_line(const std::vector<std::string>& arguments) {
  try {
    return parse(arguments);
  } catch (const std::exception& e) {
    // CLI11 meeting something it did not foresee: still one line and status 2.
    PlayerCommandLine result;
    // The result here is a new one, so its options are the defaults and nothing from the failed
    // attempt is carried over.
    result.outcome = CommandLineOutcome::usage_error;
    result.text = usage_line(see_help(std::string("cannot read the command line: ") + e.what()));
    return result;
  }
}

}  // namespace vespera
