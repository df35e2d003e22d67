// vespera-render's command line read into a plan: the key names, the checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "render/plan.hpp"
#include "scratch.hpp"

namespace vespera {
namespace {

TEST(KeyNames, EachNameIsTheKeyItSays) {
  struct Case {
    const char* name;
    KeyString polled;  // what a poll returns for it; empty for shift, ctrl, alt
  };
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
    const auto code = key->code ? key->code : translate_key(key->key, key->mods);
    EXPECT_EQ(code ? key_string(*code) : KeyString::none(), c.polled) << c.name;
  }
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
  EXPECT_FALSE(p.shots[1].scene.has_value());
  ASSERT_EQ(p.keys.size(), 2u);
  EXPECT_EQ(p.keys[0].press.seconds, 1.5);
  EXPECT_EQ(p.keys[1].press.poll, 3u);
  EXPECT_EQ(p.stop_after, "party_screen");
  EXPECT_EQ(p.fps, 10);
  EXPECT_EQ(p.speed, 2.0);
  EXPECT_TRUE(p.quiet);
  EXPECT_EQ(p.audio_format, AudioFormat::flac);
  ASSERT_TRUE(p.trace.has_value());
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

// Each refusal is one line that says what is wrong, and nothing is made or written.
TEST(CommandLine, RefusalsAreOneAccurateLine) {
  Scratch tmp;
  mkdir((tmp / "d.mp4").c_str(), 0777);
  mkdir((tmp / "f").c_str(), 0777);
  const std::vector<std::string> before = listing(tmp.dir);
  struct Case {
    std::vector<std::string> args;
    const char* says;  // a part of the line
  };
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
      {{"--frames", tmp / "f", "--shot", "end=" + (tmp / "f/frame-000001.png")}, "--frames"},
      {{"--video", ""}, "--video"},
      {{"--audio", ""}, "--audio"},
      {{"--trace", ""}, "--trace"},
      {{"--text", ""}, "--text"},
      {{"--frames", ""}, "--frames"},
      {{"--stop-after", ""}, "--stop-after"},
      {{"--shot", "end=-"}, "standard output"},
      {{"--trace", tmp / "no\nsuch/t.jsonl"}, "\\n"},
      {{"--shot", "nowhere\n=" + (tmp / "a.png")}, "'nowhere\\n'"},
  };
  for (const Case& c : cases) {
    const Request r = read_command_line(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(r.kind, Request::Kind::refuse) << shown;
    EXPECT_EQ(r.exit_status(), 2) << shown;
    EXPECT_NE(r.text.find(c.says), std::string::npos) << shown << "-> " << r.text;
    EXPECT_EQ(r.text.find('\n'), std::string::npos) << shown << "-> " << r.text;
  }
  EXPECT_EQ(listing(tmp.dir), before);
}

}  // namespace
}  // namespace vespera
