// The screen read as lines of text: what the window's --captions and the page's live
// region say, read from the screen's cells as they change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.hpp"
#include "helpers.hpp"
#include "platform/screen_lines.hpp"

namespace vespera {
namespace {

constexpr ClockUnits ms(int n) { return units_from_ns(std::int64_t{n} * 1'000'000); }

std::vector<std::string> texts(std::span<const ShownLine> lines) {
  std::vector<std::string> out;
  for (const ShownLine& l : lines) out.emplace_back(l.text());
  return out;
}

// Every line said over a whole show, looked at 60 times a second as a window does, and
// once more at the end.
std::vector<std::string> show_lines(test::VirtualMachine& vm) {
  ScreenLines lines;
  std::vector<std::string> said;
  auto keep = [&](std::span<const ShownLine> now) {
    for (const std::string& t : texts(now)) said.push_back(t);
  };
  vm.vh.set_frame_rate(60);
  vm.watch.frame = [&](std::uint64_t, ClockUnits t) { keep(lines.look(vm.screen(), t)); };
  vm.run([](Machine& m) { run_intro(m); });
  keep(lines.finish(vm.screen()));
  return said;
}

// The whole show, as its screens say it: each caption and story line once, though
// faded over dozens of redraws and lifted by the scrolls; the wall of the party's name
// once; a word that shows before the rest of its line (the hidden mode's, drawn in the
// mirrored color) and a line changed in place (the handle, the credits' jokes) again;
// the greetings, printed without a line end; the farewell of the text screen.
TEST(ScreenLines, TheWholeShowLineByLine) {
  test::VirtualMachine vm;
  const std::vector<std::string> said = show_lines(vm);
  std::vector<std::string> expected = {
      "¿?¿¿¿?¿?¿? ¡S PRouD To PReSeNT:",
      "MoRaVeLuNe ¡S PRouD To PReSeNT:",
      "THe F¡RST 64K ¡NTRo",
      "(aS FaR aS ¡ KNoW...)",
      "MaDe By a G¡RL!!!",
      "aND ¡T'S CaLLeD:",
      "'1ST VeSPeRa'",
      "TH¡S ¡S a L¡TTLe SToRY",
      "aBouT a G¡RL...",
      "(NoT THe CooL N¡RVaNa SoNG)",
      "SHe TRaVeLLeD a LoNG Way",
      "To eXPLoRe THe PReV¡ouSLy uNKNoWN",
      "SeCReTs oF CoMPuTeR PaRT¡eS",
      "(aND To K¡LL SoMeBoDy ¡N DooM ][)",
      "So SHe WeNT To THe",
      "ULT¡MATE PaRTy",
      "CaLLeD:",
      "VORTEXA VORTEXA VORTEXA VORTEXA VORTEXA",
      "VORTE(TH¡S ReM¡NDS Me oF a C=64...)TEXA",
      "THeRe SHe MeT SoMe KeWL WuM¡ DuDeS",
      "oNe oF THeM TR¡eD To PuT a",
      "H¡DDeN 'aNT¡ BRaMSe' PaRT",
      "¡N TH¡S 64K ¡NTRo...",
      "H¡DDen",
      "To eNTeR H¡DDen MoDe, PReSS:",
      "[Ctrl]+[Alt]+[Del]",
      "¡ GueSS ¡ SHouLD SHuT uP NoW",
      "aND STaRT Do¡NG SoMeTH¡NG uSeFuL",
      "L¡Ke SHoW¡NG you FoLKS HoW a ReaL",
      "64K ¡NTRo ¡S MaDe...",
      "LeT'S See WHaT KuMBoL CaN Do...",
      "PaRT uNo: 'CoNSeRVaT¡Ve M¡ND'",
      "(oR MayBe JuST: 'My F¡RST KuMBoL ¡NTRo')",
      "(aCTuaLLy My VERY F¡RST ¡NTRo, eVeR!!!)",
      "(¡ BeT You'Re NoT SuRPR¡ZeD... :))",
      "Boy!",
      "TH¡S",
      "SuRe",
      "LooKS",
      "N¡Ce",
      "(NoT!)",
      "oLD STuFF RuLeZ!!!",
      "eND oF PaRT uNo!!!",
      "WeLL, WeLL, WeLL",
      "WHaT CaN ¡ Say?",
      "BuT Wa¡T! THeRe ¡S SoMe MoRe",
      "NeXT eFFeCT ¡S My LuCKy STaR!",
      "My",
      "LuCKy STaR!",
      "A¡N'T THaT SWeeT?",
      "CReD¡TS:",
      "CoD¡NG: ¿?¿¿¿?¿?¿?",
      "CoD¡NG: MoRaVeLuNe",
      "KuMBoL H≡LP: K≡LV¡NoRa oF WuM¡",
      "≡L¡T≡ FoNT: K≡LV¡NoRa oF WuM¡",
      "≡L¡T≡ FoNT: K≡LV¡NoRa oF WuMi",
      "Ma¡N ¡DeaS: MoRaVeLuNe",
      "NeGaT¡Ve SuPPoRT: VuLo",
      "Guy S¡TT¡NG By : VuLo",
      "Guy WaTCH¡NG Me: VuLo",
      "Guy CHa¡NSaW¡NG Me ¡N DooM ][: VuLo",
      "Guy D¡GG¡NG H¡S oWN GRaVe: VuLo",
      "RuST ¡N P¡eCes VuLo!",
      "(NoT!)",
      "HoPe you eNJoyeD THe SToRy!!!",
      "(aND ¡F you D¡DN'T GeT ¡T,",
      "THe G¡RL ¡N THe SToRy WaS Me!)",
      "Qu¡CK GReeT¡NGS:",
      "My PSyCH¡aTR¡ST",
      "WuM¡",
      "ZaR¡ KRoMMeSuN (JouRNaL¡ST)",
      "JeHoWaHS W¡TNeSS",
      "'FRoNa GiLDe BuSKa'",
      "SHeLL STaT¡oN",
      "you!!!",
      "SaNTa CLauS",
      "DeNT¡ST (NoT!)",
      "CReaToRS oF CoMPuTeRS",
      "MoPPa (My CaT)",
      "aLL CoMPuTeR G¡RLS ¡N THe WoRLD!!",
      "aLL aT VoRTeXa '95!!!",
      "Bye!!!          HoPe you eNJoyeD ¡T!!!",
      "FoR THe LaTeST SCeNe ReLaTeD STuFF:",
  };
  expected.push_back(cp437_to_utf8(std::string("VeLVeTy HaRBouRS : "_cp) + std::string(build::board_phone_number)));
  EXPECT_EQ(said, expected);
}

TEST(ScreenLines, TheQuitTextAtTheEnd) {
  test::VirtualMachine vm;
  vm.vh.press_at(3, test::key_escape);
  const std::vector<std::string> said = show_lines(vm);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "Qu¡TTeR!!!");
}

// A caption printed on a graphics screen at a row and column in a color.
void print_at(Screen& s, int row, int column, Caption text, int color) {
  s.set_text_color(color);
  s.move_cursor(row, column);
  s.print_text(text);
}

// What appears is said once it has stood a while, and only then; what was said is
// not said again while it stays.
TEST(ScreenLines, ALineIsSaidOnceWhenItHasStood) {
  Screen s = test::graphics_screen();
  ScreenLines lines;
  EXPECT_TRUE(lines.look(s.state, ms(0)).empty()) << "a black screen says nothing";
  print_at(s, 13, 6, "HaLF"_cp, 31);
  EXPECT_TRUE(lines.look(s.state, ms(10)).empty());
  print_at(s, 13, 6, "HaLF a LiNe"_cp, 31);  // a print seen half done is not a line
  EXPECT_TRUE(lines.look(s.state, ms(20)).empty());
  EXPECT_TRUE(lines.look(s.state, ms(20) + ScreenLines::settle_time - 1).empty());
  const auto said = lines.look(s.state, ms(20) + ScreenLines::settle_time);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text(), "HaLF a LiNe");
  EXPECT_EQ(said[0].row, 13);
  print_at(s, 13, 6, "HaLF a LiNe"_cp, 20);  // redrawn in another color: the same line
  EXPECT_TRUE(lines.look(s.state, ms(200)).empty());
  EXPECT_TRUE(lines.look(s.state, ms(300)).empty());
}

// How the cells of a row are read: the screen's own colors decide what shows.
TEST(ScreenLines, ReadsOnlyWhatShows) {
  struct Case {
    const char* what;
    void (*draw)(Screen&);
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"a glyph in the background's color (16 is black too) is not there",
       [](Screen& s) { print_at(s, 5, 1, "DaRK"_cp, 16); },
       {}},
      {"a palette entry made black hides its text",
       [](Screen& s) {
         print_at(s, 5, 1, "GoNe"_cp, 40);
         s.set_palette_entry(40, 0);
       },
       {}},
      {"a line through a cell leaves that cell blank",
       [](Screen& s) {
         print_at(s, 5, 1, "CRoSSeD"_cp, 31);
         s.draw_line(Point{20, 32}, Point{20, 39}, 50);
       },
       {"CR SSeD"}},
      {"a filled area is no text",
       [](Screen& s) {
         s.draw_line(Point{0, 0}, Point{319, 63}, 31, solid, LineKind::filled_box);
       },
       {}},
      {"a row without a letter or digit is no line", [](Screen& s) { print_at(s, 14, 12, "····"_cp, 31); }, {}},
      {"the same text in two rows is one line",
       [](Screen& s) {
         print_at(s, 1, 1, "WaLL WaLL"_cp, 40);
         print_at(s, 2, 1, "WaLL WaLL"_cp, 41);
       },
       {"WaLL WaLL"}},
      {"rows are said top to bottom, without the blanks around them",
       [](Screen& s) {
         print_at(s, 20, 10, "LoWeR"_cp, 31);
         print_at(s, 3, 30, "UPPeR  "_cp, 31);
       },
       {"UPPeR", "LoWeR"}},
  };
  for (const Case& c : cases) {
    Screen s = test::graphics_screen();
    ScreenLines lines;
    c.draw(s);
    lines.look(s.state, ms(0));
    EXPECT_EQ(texts(lines.look(s.state, ms(100))), c.said) << c.what;
  }
}

// A change of a row is news only where it brings letters: marks drawn over a wall of
// words add nothing; a line moved by a scroll is the same line; one gone and back is
// news again.
TEST(ScreenLines, MovesAndMarksAreNoNews) {
  Screen s = test::graphics_screen();
  ScreenLines lines;
  ClockUnits t = 0;
  auto after_a_while = [&] {
    lines.look(s.state, t += ms(10));
    return texts(lines.look(s.state, t += ms(100)));
  };
  print_at(s, 10, 1, "VoRTeXa VoRTeXa VoRTeXa"_cp, 40);
  EXPECT_EQ(after_a_while(), std::vector<std::string>{"VoRTeXa VoRTeXa VoRTeXa"});
  print_at(s, 10, 3, "****"_cp, 33);
  EXPECT_TRUE(after_a_while().empty()) << "stars over the words";
  print_at(s, 10, 3, "(HeY)"_cp, 33);
  EXPECT_EQ(after_a_while(), std::vector<std::string>{"Vo(HeY) VoRTeXa VoRTeXa"});
  s.move_cursor(24);
  s.print_line(""_cp);
  s.print_line(""_cp);
  EXPECT_TRUE(after_a_while().empty()) << "lifted two rows by the scroll";
  for (int i = 0; i < 8; ++i) s.print_line(""_cp);
  EXPECT_TRUE(after_a_while().empty()) << "scrolled off the top";
  print_at(s, 13, 1, "Vo(HeY) VoRTeXa VoRTeXa"_cp, 31);
  EXPECT_EQ(after_a_while(), std::vector<std::string>{"Vo(HeY) VoRTeXa VoRTeXa"}) << "back again";
}

// The text screen: its cells, unless a cell's colors are the same; at the end every row
// is said at once, settled or not.
TEST(ScreenLines, TheTextScreenAndItsEnd) {
  Screen s;
  s.start_display();
  s.set_text_mode(80, 25);
  ScreenLines lines;
  s.set_text_color(1);
  s.print_line("Bye!!!          HoPe you eNJoyeD ¡T!!!"_cp);
  s.state.text_attribute = 0x11;  // blue on blue
  s.print_line("UNSeeN"_cp);
  s.set_text_color(7);
  s.print_text("LaST"_cp);
  EXPECT_TRUE(lines.look(s.state, ms(0)).empty());
  EXPECT_EQ(texts(lines.finish(s.state)), (std::vector<std::string>{"Bye!!!          HoPe you eNJoyeD ¡T!!!", "LaST"}));
  EXPECT_TRUE(lines.finish(s.state).empty()) << "said once";
}

// A step back to an earlier scene turns the show's time back: a row seen first at a
// later moment waits from the earlier one, not until the show's time is there again.
TEST(ScreenLines, TimeThatGoesBack) {
  Screen s = test::graphics_screen();
  ScreenLines lines;
  print_at(s, 13, 1, "oNCe"_cp, 31);
  EXPECT_TRUE(lines.look(s.state, ms(5000)).empty());
  EXPECT_TRUE(lines.look(s.state, ms(10)).empty());
  EXPECT_EQ(texts(lines.look(s.state, ms(100))), std::vector<std::string>{"oNCe"});
  lines.clear();
  lines.look(s.state, ms(200));
  EXPECT_EQ(texts(lines.look(s.state, ms(300))), std::vector<std::string>{"oNCe"}) << "after clear, news again";
}

TEST(ScreenLines, ReadAsLetters) {
  Screen s = test::graphics_screen();
  ScreenLines lines(Reading::as_letters);
  print_at(s, 13, 1, "TH¡S ¡S K≡LV¡NoRa"_cp, 31);
  lines.look(s.state, 0);
  EXPECT_EQ(texts(lines.look(s.state, ms(100))), std::vector<std::string>{"THiS iS KeLViNoRa"});
}

}  // namespace
}  // namespace vespera
