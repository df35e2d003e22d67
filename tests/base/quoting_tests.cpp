// Names and values in the one-line messages: printable text as it is, everything a
// terminal would act on or show wrongly escaped.
#include <gtest/gtest.h>

#include "base/option_words.hpp"
#include "base/quoting.hpp"

namespace vespera {
namespace {

TEST(Quoting, ControlBytesAndBytesOutsideUtf8AreEscapedAndTextIsKept) {
  struct Case {
    std::string value;
    std::string quoted;  // in_quotes
    std::string named;   // quote_if_needed
  };
  const Case cases[] = {
      {"story_one", "'story_one'", "story_one"},
      {"", "''", "''"},
      {"a b", "'a b'", "a b"},
      {"it's", "'it\\'s'", "it's"},
      {"a\\b", "'a\\\\b'", "a\\b"},
      {"a\nb\tc\rd", "'a\\nb\\tc\\rd'", "'a\\nb\\tc\\rd'"},
      {std::string("a\0b", 3), "'a\\x00b'", "'a\\x00b'"},
      {"\x1b[2J\x7f", "'\\x1B[2J\\x7F'", "'\\x1B[2J\\x7F'"},
      {"caf\xc3\xa9 \xc2\xa1 \xe2\x82\xac \xf0\x9f\x8e\xb5", "'caf\xc3\xa9 \xc2\xa1 \xe2\x82\xac \xf0\x9f\x8e\xb5'",
       "caf\xc3\xa9 \xc2\xa1 \xe2\x82\xac \xf0\x9f\x8e\xb5"},  // two, three and four bytes
      {"\xff", "'\\xFF'", "'\\xFF'"},
      {"\xc3", "'\\xC3'", "'\\xC3'"},                                            // cut short at the end
      {"\xc3x", "'\\xC3x'", "'\\xC3x'"},                                         // cut short by a plain byte
      {"\x80", "'\\x80'", "'\\x80'"},                                            // a continuation alone
      {"\xc0\xaf", "'\\xC0\\xAF'", "'\\xC0\\xAF'"},                              // an overlong '/'
      {"\xed\xa0\x80", "'\\xED\\xA0\\x80'", "'\\xED\\xA0\\x80'"},                // a surrogate
      {"\xf4\x90\x80\x80", "'\\xF4\\x90\\x80\\x80'", "'\\xF4\\x90\\x80\\x80'"},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_quotes(c.value), c.quoted) << c.quoted;
    EXPECT_EQ(quote_if_needed(c.value), c.named) << c.quoted;
  }
  EXPECT_EQ(one_line("a 'b'\n\xff\xc3\xa9"), "a 'b'\\n\\xFF\xc3\xa9");
}

// The help's texts filled to a width: words kept whole, a break in the text kept, the
// blanks where a line is broken dropped.
TEST(FillLines, WordsFillEachLineUpToTheWidthAndNoFurther) {
  const struct {
    std::string text;
    std::size_t width;
    std::string filled;
  } cases[] = {
      {"", 10, ""},
      {"one two three", 13, "one two three"},
      {"one two three", 12, "one two\nthree"},
      {"one two three", 7, "one two\nthree"},
      {"one two three", 6, "one\ntwo\nthree"},
      {"a  b   c", 10, "a b c"},
      {"  lead and trail  ", 9, "lead and\ntrail"},
      {"frame-NNNNNN.png is long", 5, "frame-NNNNNN.png\nis\nlong"},
      {"kept\nbreak and more", 9, "kept\nbreak and\nmore"},
      {"para\n\nnext", 20, "para\n\nnext"},
      {"ends with a break\n", 40, "ends with a break\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_lines(c.text, c.width), c.filled) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace vespera
