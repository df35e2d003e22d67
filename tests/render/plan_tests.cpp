// vespera-render's command line read into a plan: the key names, the checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "app/player_options.hpp"
#include "base/option_words.hpp"
#include "base/speed_range.hpp"
#include "build_commit.hpp"
#include "build_settings.hpp"
#include "render/plan.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

// The window, the renderer and the page take one range of pace factors in one spelling,
// and refuse the rest in the same words.
TEST(PaceFactor, BothCommandLinesTakeTheSameFactorsAndRefuseInTheSameWords) {
  // These are accepted spellings, with both ends of the range included: 0.024 and 1000 themselves
  // pass. A leading plus sign, a bare ".5" and an exponent are allowed too, so "2e1" must come out
  // as 20.
  for (const char* good : {"0.024", "1", "1.5", "2e1", "1000", "1000.0", "+2", ".5"}) {
    const Request render = read_command_line({"--speed", good});
    const PlayerCommandLine play = parse_player_command_line({"--speed", good});
    ASSERT_EQ(render.kind, Request::Kind::render) << good << ": " << render.text;
    ASSERT_EQ(play.outcome, CommandLineOutcome::play) << good << ": " << play.text;
    // Exact equality is meant here. The plan must hold the very double that strtod reads from the
    // same text, so a detour through float or a rounding step would fail on 0.024. The player's
    // setting is then held to the renderer's value, which ties the three together.
    EXPECT_EQ(render.plan.speed, std::strtod(good, nullptr)) << good;
    EXPECT_EQ(play.options.settings.speed, render.plan.speed) << good;
  }
  // Several of these would pass a bare strtod: "0x10" reads as 16, "0X1p1" as 2 and " 2" as 2,
  // each within the range, yet the spelling is refused. "2x", "1,5" and "1e" begin with a good
  // number but have characters left over. "1e-400" is too small for a double, and "0.0239" lies
  // just under the lower end.
  for (const char* bad : {"0",   "0.02", "0.0239", "0.01", "1e-300", "1e-400", "-2",  "1000.5", "1e30", "0x10", "0X1p1",
                          "inf", "nan",  "",       " 2",   "2 ",     "2x",     "1,5", "1e",     "fast", "\xff"}) {
    const std::string why = speed_refusal(bad);
    // rfind with position 0 can match at the start and nowhere else, so this is a test for a
    // prefix. What follows the opening quote is left free here; the two comparisons below then
    // require both programs to carry the whole sentence unchanged.
    EXPECT_EQ(why.rfind("wants a factor from 0.024 to 1000 (2 is twice as fast), not '", 0), 0u) << why;
    EXPECT_FALSE(read_speed(bad).has_value()) << bad;
    const Request render = read_command_line({"--speed", bad});
    const PlayerCommandLine play = parse_player_command_line({"--speed", bad});
    EXPECT_EQ(render.text, "--speed: " + why + " (see --help)") << bad;
    EXPECT_EQ(play.text, "--speed: " + why + " (see --help)") << bad;
  }
}

TEST(KeyNames, EachNameIsTheKeyItSays) {
  struct Case {
    const char* name;
    KeyString polled;  // what a poll returns for it; empty for shift, ctrl, alt
  };
  // The character keys give one byte, while function and arrow keys give an extended code, as a PC
  // keyboard does: F1 is 59 and up is 72. "#200" names a code by number, but "#" alone is the
  // character itself. "#0" is a valid name whose poll still returns nothing, like the three
  // modifier keys.
  const Case cases[] = {
      {"esc", KeyString::byte(27)},      {"space", KeyString::byte(32)},    {"enter", KeyString::byte(13)},
      {"tab", KeyString::byte(9)},       {"backspace", KeyString::byte(8)}, {"f1", KeyString::extended(59)},
      {"f10", KeyString::extended(68)},  {"f12", KeyString::extended(134)}, {"up", KeyString::extended(72)},
      {"left", KeyString::extended(75)}, {"a", KeyString::byte('a')},       {"Z", KeyString::byte('Z')},
      {"=", KeyString::byte('=')},       {"!", KeyString::byte('!')},       {"~", KeyString::byte('~')},
      {"#200", KeyString::byte(200)},    {"#0", KeyString::none()},         {"shift", KeyString::none()},
      {"ctrl", KeyString::none()},       {"alt", KeyString::none()},        {"#", KeyString::byte('#')},
  };
  for (const Case& c : cases) {
    const auto key = parse_key(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    // A parsed key carries either a ready code or a key with its modifiers, which translate_key
    // turns into one. The ready code wins when there is one. If neither gives a code the result is
    // none, which is why a name such as "shift" can parse well and still match an empty poll.
    const auto code = key->code ? key->code : translate_key(key->key, key->mods);
    EXPECT_EQ(code ? key_string(*code) : KeyString::none(), c.polled) << c.name;
  }
  // The near misses: numbers just past the range (f13, f0, #256), a number with a letter after it,
  // two characters where one is a key, and a raw tab character, which is refused although the word
  // "tab" is a name.
  for (const char* bad : {"escape", "f13", "f0", "#256", "#1x", "", "ab", "\t"}) {
    EXPECT_FALSE(parse_key(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vespera

namespace vespera {
namespace {

using test::listing;
using test::Scratch;

TEST(CommandLine, AGoodLineBecomesAPlanAndTouchesNothing) {
  Scratch tmp;
  // Options that may be repeated, --shot and --key, are given twice, so that the order of their
  // entries in the plan is tested as well. The --frames output is also what lets --fps stand here,
  // since a line with nothing for it to shape is refused.
  const Request r = read_command_line({"--shot",       "story_one=" + (tmp / "a.png"),
                                       "--shot",       "poll:7=" + (tmp / "b.png"),
                                       "--key",        "1.5=x",
                                       "--key",        "poll:3=esc",
                                       "--stop-after", "party_screen",
                                       "--fps",        "10",
                                       "--speed",      "2",
                                       "--frames",     tmp / "new",
                                       "--audio",      tmp / "a.flac",
                                       "--trace",      "-",
                                       "--text",       tmp / "t.txt",
                                       "--quiet"});
  ASSERT_EQ(r.kind, Request::Kind::render) << r.text;
  EXPECT_EQ(r.exit_status(), 0);
  const Plan& p = r.plan;
  ASSERT_EQ(p.shots.size(), 2u);
  EXPECT_EQ(p.shots[0].scene, "story_one");
  EXPECT_EQ(p.shots[1].poll, 7u);
  // A moment is given by scene or by poll number. "poll:7" must fill the number and leave the
  // scene empty, not store "poll:7" as a scene's name.
  EXPECT_FALSE(p.shots[1].scene.has_value());
  ASSERT_EQ(p.keys.size(), 2u);
  EXPECT_EQ(p.keys[0].press.seconds, 1.5);
  EXPECT_EQ(p.keys[1].press.poll, 3u);
  EXPECT_EQ(p.stop_after, "party_screen");
  EXPECT_EQ(p.fps, 10);
  EXPECT_EQ(p.speed, 2.0);
  EXPECT_TRUE(p.quiet);
  // No option in the line gives the sound's format; it is taken from the ending of a.flac.
  EXPECT_EQ(p.audio_format, AudioFormat::flac);
  ASSERT_TRUE(p.trace.has_value());
  // "-" is resolved while the line is read: the target becomes descriptor 1, standard output, and
  // not a file called "-". An ordinary path, as for --text below, gets the kind `replaced`
  // instead.
  EXPECT_EQ(p.trace->kind, OutputTarget::Kind::descriptor);
  EXPECT_EQ(p.trace->descriptor, 1);
  ASSERT_TRUE(p.text.has_value());
  EXPECT_EQ(p.text->kind, OutputTarget::Kind::replaced);
  EXPECT_TRUE(listing(tmp.dir).empty()) << "not even the frames folder is made by reading the line";
}

TEST(CommandLine, HelpAndVersionArePrintedWithStatusZero) {
  const Request help = read_command_line({"--help"});
  EXPECT_EQ(help.kind, Request::Kind::print);
  EXPECT_NE(help.text.find("--speed"), std::string::npos);
  const Request version = read_command_line({"--version"});
  EXPECT_EQ(version.kind, Request::Kind::print);
  EXPECT_EQ(version.text.rfind("vespera-render ", 0), 0u) << version.text;
  EXPECT_EQ(version.exit_status(), 0);
}

// The two command lines side by side: what each prints or refuses with; the program's
// name is put in front of a refusal by the report, for both alike.
std::string render_says(const std::vector<std::string>& args) { return read_command_line(args).text; }
std::string play_says(const std::vector<std::string>& args) { return parse_player_command_line(args).text; }
using Says = std::string (*)(const std::vector<std::string>& args);
// Pairs the name each program prints of itself with the function that returns its text, so that
// the tests looping over this table hold both programs to the same rules. A change to the wording
// of one must be made in the other too.
const struct Program {
  const char* name;
  Says says;
} programs[] = {{"vespera-render", render_says}, {"vespera", play_says}};

// Splits at newlines. A newline at the very end adds no empty line, but an empty line in the
// middle is kept: "a\n\nb\n" gives three lines. The help test below needs those empty lines to see
// where the options end.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The help as the programs word it: filled to the help's width, each option's text in
// one column, none of the words and marks CLI11 adds by itself.
TEST(CommandLines, HelpIsInTheProgramsOwnWordsWithinTheWidth) {
  const char* const cli11_words[] = {
      ":INT", ":UINT",    ":FLOAT", ":NUMBER",   ":TEXT",           ":FILE",           ":DIR", "[default",
      "...",  "REQUIRED", "Needs:", "Excludes:", "Print this help", "Display program", " in ["};
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    const std::string help = program.says({"--help"});
    EXPECT_EQ(help.rfind(std::string(program.name) + " plays the 1995 intro", 0), 0u) << help;
    for (const char* words : cli11_words) EXPECT_EQ(help.find(words), std::string::npos) << words;
    // The newlines on both sides pin the whole line. "  -h,--help" is 11 characters and 13 spaces
    // follow, so the text starts at column 24, the column measured for the options below.
    EXPECT_NE(help.find("\n  -h,--help             show this help and exit\n"), std::string::npos);
    EXPECT_NE(help.find("\n  --version             show the version and exit\n"), std::string::npos);
    // Set by the "Options:" heading and cleared by the next empty line, so usage text and other
    // sections are held to the width but not to the column.
    bool in_options = false;
    std::size_t options = 0;
    for (const std::string& line : lines_of(help)) {
      EXPECT_LE(line.size(), help_width) << line;
      if (line == "Options:") {
        in_options = true;
        continue;
      }
      // This has to come before the column check: an empty line has no first character to find,
      // and would fail there.
      if (line.empty()) in_options = false;
      if (!in_options) continue;
      // "  --fps N               frames a second..." or a line the text runs on to.
      const bool option = line.rfind("  -", 0) == 0;
      options += option ? 1 : 0;
      // In an option's line the names end at the first double space after the indent, hence the
      // search from index 2. In "  --fps N               frames" that is index 9, and the next
      // character that is not a space is at 24. The single space before N does not end the names.
      // Names too long to leave two spaces before column 24 fail the check. A line the text runs
      // on to is measured from its start.
      const std::size_t text = option ? line.find_first_not_of(' ', line.find("  ", 2)) : line.find_first_not_of(' ');
      EXPECT_EQ(text, 24u) << line;
    }
    // Without this the column check would pass on nothing if the heading were reworded and no line
    // were ever counted as an option.
    EXPECT_GT(options, 10u) << "the options are read";
  }
}

TEST(CommandLines, VersionNamesTheProgramAndTheCommitItWasBuiltFrom) {
  for (const Program& program : programs) {
    std::string version = std::string(program.name) + " " + std::string(build::version) + "\n";
    // A build that knows no commit prints the first line alone. The comparison is of the whole
    // text, so an empty "built from commit" line would fail.
    if (!build::commit.empty()) version += "built from commit " + std::string(build::commit) + "\n";
    EXPECT_EQ(program.says({"--version"}), version);
  }
}

// A fault typed into either program is refused in the same words, each naming the option
// and the value as typed and pointing to --help; the values out of range say the range.
TEST(CommandLines, BothRefuseInTheSameWordsAndPointToTheHelp) {
  // The numbers sit one step outside their ranges: 0 and 1001 for --fps, 17 for --scale, 3601
  // seconds for a key. "10x10" has the right form but is too small, whereas "720p" is neither a
  // known name nor WxH, so their messages differ. "--fps 0" stands without any output and still
  // gets the message about its value, so a bad value is reported ahead of an option having no
  // effect. --volume and --fps are each known to one program and unknown to the other.
  const struct {
    Says program;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {render_says, {"--fps", "0"}, "--fps: wants a whole number from 1 to 1000, not '0'"},
      {render_says, {"--fps", "1001"}, "--fps: wants a whole number from 1 to 1000, not '1001'"},
      {play_says, {"--scale", "17"}, "--scale: wants a whole number from 1 to 16, not '17'"},
      {play_says, {"--volume", "101"}, "--volume: wants a whole number from 0 to 100, not '101'"},
      {render_says, {"--size", "10x10"}, "--size: wants a width and a height from 16 to 8192, not '10x10'"},
      {render_says,
       {"--size", "720p"},
       "--size: wants 1080p, 1200p, 1440p, 2160p, 2400p or WxH such as 1920x1080, not '720p'"},
      {render_says, {"--key", "3601=a"}, "--key 3601=a: '3601' is neither a time from 0 to 3600 seconds nor poll:N"},
      {render_says, {"--start", "nowhere"}, "--start: unknown scene 'nowhere'"},
      {play_says, {"--start", "nowhere"}, "--start: unknown scene 'nowhere'"},
      {render_says, {"--scaling", "bilinear"}, "--scaling: wants sharp, nearest or smooth, not 'bilinear'"},
      {play_says, {"--scaling", "bilinear"}, "--scaling: wants sharp, nearest or smooth, not 'bilinear'"},
      {render_says, {"--fps"}, "--fps wants a value"},
      {play_says, {"--scale"}, "--scale wants a value"},
      {render_says, {"--start"}, "--start wants a value"},
      {play_says, {"--start"}, "--start wants a value"},
      {render_says, {"--quiet=maybe"}, "--quiet takes no value, not 'maybe'"},
      {play_says, {"--mute=maybe"}, "--mute takes no value, not 'maybe'"},
      {render_says, {"--volume", "50"}, "unknown option --volume"},
      {play_says, {"--fps", "50"}, "unknown option --fps"},
      {render_says, {"show.mp4"}, "unexpected argument 'show.mp4'"},
      {play_says, {"show.mp4"}, "unexpected argument 'show.mp4'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.program(c.args), std::string(c.says) + " (see --help)") << testing::PrintToString(c.args);
  }
}

// Each refusal is one line that says what is wrong, and nothing is made or written.
TEST(CommandLine, RefusalsAreOneAccurateLine) {
  Scratch tmp;
  // The folder has a video's ending, so that --video is refused for being a folder and not for its
  // format.
  mkdir((tmp / "d.mp4").c_str(), 0777);
  mkdir((tmp / "f").c_str(), 0777);
  mkdir((tmp / "old").c_str(), 0777);
  // An empty file is enough: the folder counts as used because of the name frame-000000.png,
  // whatever the file holds.
  std::fclose(std::fopen((tmp / "old/frame-000000.png").c_str(), "w"));
  // Taken after the set-up, so the comparison at the end shows just what reading the lines made or
  // removed.
  const std::vector<std::string> before = listing(tmp.dir);
  struct Case {
    std::vector<std::string> args;
    const char* says;  // a part of the line
  };
  // Names are compared by the file they lead to, not as typed: x and ./x in one folder clash
  // although neither exists yet. A shot called frame-000001.png inside the --frames folder is
  // refused even while that folder is empty. "poll:1234567890123" is all digits but too large for
  // a poll number.
  const Case cases[] = {
      {{"--frames", tmp / "new", "--fps", "0"}, "--fps"},
      {{"--frames", tmp / "new", "--key", "soon=esc"}, "soon"},
      {{"--speed", "1e30"}, "from 0.024 to 1000"},
      {{"--speed", "0.02"}, "from 0.024 to 1000"},
      {{"--speed", "1e-12"}, "from 0.024 to 1000"},
      {{"--speed", "nan"}, "from 0.024 to 1000"},
      {{"--shot", "poll:abc=" + (tmp / "a.png")}, "'abc' is not a poll number"},
      {{"--shot", "poll:0=" + (tmp / "a.png")}, "count from 1"},
      {{"--key", "poll:1234567890123=esc"}, "is not a poll number"},
      {{"--trace", tmp.dir}, "is a folder"},
      {{"--trace", tmp / "d.mp4/"}, "folder"},
      {{"--trace", "."}, "is a folder"},
      {{"--video", tmp / "d.mp4"}, "is a folder"},
      {{"--trace", tmp / "x", "--text", tmp / "x"}, "name the same file"},
      {{"--trace", tmp / "x", "--text", tmp.dir + "/./x"}, "name the same file"},
      {{"--shot", "end=" + (tmp / "s.png"), "--shot", "story_one=" + (tmp / "s.png")}, "name the same file"},
      {{"--trace", "-", "--text", "-"}, "name the same file"},
      {{"--contact-sheet", tmp / "s.png", "--shot", "end=" + (tmp / "s.png")}, "name the same file"},
      {{"--contact-sheet", "-"}, "standard output takes only"},
      {{"--contact-sheet", tmp.dir}, "is a folder"},
      {{"--frames", tmp / "f", "--shot", "end=" + (tmp / "f/frame-000001.png")}, "--frames"},
      {{"--video", ""}, "--video"},
      {{"--audio", ""}, "--audio"},
      {{"--trace", ""}, "--trace"},
      {{"--text", ""}, "--text"},
      {{"--frames", ""}, "--frames"},
      {{"--frames", tmp / "old"}, "holds the frames of an earlier run (1 file named frame-*.png)"},
      {{"--stop-after", ""}, "--stop-after"},
      {{"--shot", "end=-"}, "standard output"},
      {{"--trace", tmp / "no\nsuch/t.jsonl"}, "\\n"},
      {{"--shot", "nowhere\n=" + (tmp / "a.png")}, "'nowhere\\n'"},
      // One value to an option given once, as it is written: no list of them.
      {{"--trace", "-", "--key", "3=esc", "5=space"}, "5=space"},
      {{"--trace", "-", "--key", "[2==]"}, "[2==]"},
      {{"--shot", "end=" + (tmp / "a.png"), "end=" + (tmp / "b.png")}, "b.png"},
      {{"--shot", "[end=" + (tmp / "a.png") + "]"}, "[end"},
  };
  for (const Case& c : cases) {
    const Request r = read_command_line(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(r.kind, Request::Kind::refuse) << shown;
    EXPECT_EQ(r.exit_status(), 2) << shown;
    EXPECT_NE(r.text.find(c.says), std::string::npos) << shown << "-> " << r.text;
    // A newline typed within a value must appear as a backslash and an n, or the refusal would
    // break into two lines; the cases with "\\n" look for those two characters.
    EXPECT_EQ(r.text.find('\n'), std::string::npos) << shown << "-> " << r.text;
  }
  EXPECT_EQ(listing(tmp.dir), before);
}

// An option that would change nothing written in its run is refused in one wording,
// status 2, nothing made; beside an output it shapes, it is taken.
TEST(CommandLine, OptionsWithoutEffectAreRefusedInOneWording) {
  Scratch tmp;
  const std::string e = "end=" + (tmp / "e.png");
  struct Case {
    std::vector<std::string> args;
    const char* option;  // refused, or nullptr when the line is taken
  };
  // What counts is the outputs taken together. --fps needs --frames or --video; a shot or sound
  // does not use it. --size and --scaling shape a gif or webm but not an mkv. For a shot,
  // --scaling matters only once --size is given: "nearest" with a shot alone is refused, and with
  // 1600x1200 it is taken. An mkv beside that unsized shot therefore does not help. --start is
  // refused when the farewell text and the contact sheet are the sole outputs.
  const Case cases[] = {
      {{"--fps", "30", "--text", tmp / "x"}, "--fps"},
      {{"--fps", "30", "--shot", e, "--audio", tmp / "a.wav"}, "--fps"},
      {{"--fps", "30", "--frames", tmp / "f"}, nullptr},
      {{"--fps", "30", "--video", tmp / "v.gif"}, nullptr},
      {{"--size", "1080p", "--contact-sheet", tmp / "c.png"}, "--size"},
      {{"--size", "1080p", "--trace", tmp / "t.jsonl", "--audio", tmp / "a.wav"}, "--size"},
      {{"--size", "1080p", "--video", tmp / "v.mkv"}, "--size"},
      {{"--size", "1080p", "--shot", e}, nullptr},
      {{"--size", "1080p", "--frames", tmp / "f"}, nullptr},
      {{"--size", "800x600", "--video", tmp / "v.gif"}, nullptr},
      {{"--scaling", "smooth", "--video", tmp / "v.mkv"}, "--scaling"},
      {{"--scaling", "nearest", "--video", tmp / "v.mkv", "--shot", e}, "--scaling"},
      {{"--scaling", "nearest", "--shot", e}, "--scaling"},
      {{"--scaling", "sharp", "--frames", tmp / "f"}, "--scaling"},
      {{"--scaling", "sharp", "--contact-sheet", tmp / "c.png"}, "--scaling"},
      {{"--scaling", "nearest", "--shot", e, "--size", "1600x1200"}, nullptr},
      {{"--scaling", "smooth", "--video", tmp / "v.webm"}, nullptr},
      {{"--scaling", "nearest", "--video", tmp / "v.gif"}, nullptr},
      {{"--start", "lucky_star", "--text", tmp / "t.txt"}, "--start"},
      {{"--start", "lucky_star", "--text", tmp / "t.txt", "--contact-sheet", tmp / "c.png"}, "--start"},
      {{"--start", "lucky_star", "--shot", e}, nullptr},
      {{"--start", "lucky_star", "--trace", tmp / "t.jsonl"}, nullptr},
      {{"--hold", "2", "--frames", tmp / "f"}, "--hold"},
      {{"--hold", "0", "--video", tmp / "v.gif"}, nullptr},
      {{"--start", "lucky_star", "--audio", tmp / "a.flac"}, nullptr},
      {{"--start", "lucky_star", "--frames", tmp / "f"}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(c.args);
    const Request r = read_command_line(c.args);
    if (c.option == nullptr) {
      EXPECT_EQ(r.kind, Request::Kind::render) << shown << ": " << r.text;
      continue;
    }
    EXPECT_EQ(r.exit_status(), 2) << shown;
    EXPECT_EQ(r.text.rfind(std::string(c.option) + " has no effect in this run: ", 0), 0u) << shown << ": " << r.text;
    // "(see --help)" is 12 characters long. The beginning and the end of the message are fixed,
    // and the reason between them may vary with the option.
    EXPECT_EQ(r.text.substr(r.text.size() - 12), "(see --help)") << r.text;
  }
  // This covers the accepted lines as well: a plan that names files and folders has still created
  // none of them.
  EXPECT_TRUE(listing(tmp.dir).empty());
}

}  // namespace
}  // namespace vespera
