// Keys as the keyboard BIOS gives them, and the keyboard queue.
#include <gtest/gtest.h>

#include "base/keys.hpp"

namespace vespera {
namespace {

// A table of key presses is run through translate_key and key_string and compared with the
// expected strings, then the presses that yield no code or an empty string are checked, and
// finally the keyboard queue's order, limit and reuse. Each test builds its own values, so they
// can run in any order.
TEST(TranslateKey, PcKeyStrings) {
  struct Case {
    const char* what;
    PhysicalKey key;
    Modifiers mods;
    KeyString expected;
  };
  // The members are filled by position: shift, ctrl, alt, caps, num. A Modifiers{} has them all
  // off.
  const Modifiers none{}, shift{true}, ctrl{false, true}, alt{false, false, true};
  const Modifiers caps{false, false, false, true}, num{false, false, false, false, true};
  // Several rows come in pairs that differ in one input. Caps Lock changes 'a' but not '1', and
  // Num Lock turns scan code 0x48 into '8' only when the grey flag is off; the grey key stays
  // extended 72.
  const Case cases[] = {
      {"Escape", {0x01, false}, none, KeyString::byte(27)},
      {"space", {0x39, false}, none, KeyString::byte(32)},
      {"Enter", {0x1C, false}, none, KeyString::byte(13)},
      {"grey Enter", {0x1C, true}, none, KeyString::byte(13)},
      {"a", {0x1E, false}, none, KeyString::byte('a')},
      {"Shift+a", {0x1E, false}, shift, KeyString::byte('A')},
      {"Caps Lock a", {0x1E, false}, caps, KeyString::byte('A')},
      {"Caps Lock 1 stays a digit", {0x02, false}, caps, KeyString::byte('1')},
      {"Ctrl+C", {0x2E, false}, ctrl, KeyString::byte(3)},
      {"Shift+2", {0x03, false}, shift, KeyString::byte('@')},
      {"Ctrl+2 is NUL", {0x03, false}, ctrl, KeyString::extended(3)},
      {"F1", {0x3B, false}, none, KeyString::extended(59)},
      {"Shift+F1", {0x3B, false}, shift, KeyString::extended(84)},
      {"Ctrl+F1", {0x3B, false}, ctrl, KeyString::extended(94)},
      {"Alt+F1", {0x3B, false}, alt, KeyString::extended(104)},
      {"F10", {0x44, false}, none, KeyString::extended(68)},
      {"F11", {0x57, false}, none, KeyString::extended(133)},
      {"Alt+F12", {0x58, false}, alt, KeyString::extended(140)},
      {"Alt+A", {0x1E, false}, alt, KeyString::extended(30)},
      {"Alt+1", {0x02, false}, alt, KeyString::extended(120)},
      {"Shift+Tab", {0x0F, false}, shift, KeyString::extended(15)},
      {"keypad Up", {0x48, false}, none, KeyString::extended(72)},
      {"grey Up as its keypad twin", {0x48, true}, none, KeyString::extended(72)},
      {"grey Delete", {0x53, true}, none, KeyString::extended(83)},
      {"Ctrl+Left", {0x4B, true}, ctrl, KeyString::extended(115)},
      {"keypad 8 with Num Lock", {0x48, false}, num, KeyString::byte('8')},
      {"grey Up ignores Num Lock", {0x48, true}, num, KeyString::extended(72)},
      {"grey slash", {0x35, true}, none, KeyString::byte('/')},
  };
  for (const Case& c : cases) {
    const auto code = translate_key(c.key, c.mods);
    // An empty result must stop the test here, since the next line dereferences it.
    ASSERT_TRUE(code.has_value()) << c.what;
    EXPECT_EQ(key_string(*code), c.expected) << c.what;
  }
  EXPECT_NE(KeyString::byte(27), KeyString::extended(59));
}

// Modifier and lock keys pressed alone return no code at all, and so does Ctrl with scan code
// 0x0D, which has no control character to give.
TEST(TranslateKey, KeysThatQueueNothing) {
  const Modifiers none{}, ctrl{false, true};
  for (const PhysicalKey k :
       {PhysicalKey{0x2A, false}, PhysicalKey{0x36, false}, PhysicalKey{0x1D, false}, PhysicalKey{0x38, false},
        PhysicalKey{0x3A, false}, PhysicalKey{0x45, false}, PhysicalKey{0x1D, true}}) {
    // Without the cast, a small scan code would be streamed as an unreadable character.
    EXPECT_FALSE(translate_key(k, none).has_value()) << int(k.scan);
  }
  EXPECT_FALSE(translate_key({0x0D, false}, ctrl).has_value()) << "Ctrl+= is no key";
  // Ctrl+Break leaves an empty entry that polls drop.
  const auto brk = translate_key({0x46, true}, ctrl);
  // A code is present here, so a caller that tests only has_value would take this for a key; the
  // empty string is what marks it.
  ASSERT_TRUE(brk.has_value());
  EXPECT_TRUE(key_string(*brk).empty());
}

TEST(KeyQueue, OldestFirstAndFixedSize) {
  KeyQueue q;
  // Popping an empty queue is allowed and gives an empty optional.
  EXPECT_FALSE(q.pop().has_value());
  for (std::uint8_t i = 1; i <= KeyQueue::capacity; ++i) EXPECT_TRUE(q.push({i, 0}));
  EXPECT_FALSE(q.push({99, 0})) << "a full queue loses the key";
  // Reading back 1 up to capacity proves both the order and that the refused 99 replaced nothing.
  for (std::uint8_t i = 1; i <= KeyQueue::capacity; ++i) EXPECT_EQ(q.pop()->character, i);
  EXPECT_TRUE(q.empty());
  // It wraps.
  for (std::uint8_t round = 0; round < 40; ++round) {
    // Every push is popped at once, so each round starts with an empty queue at a new position.
    q.push({round, 1});
    EXPECT_EQ(q.pop()->character, round);
  }
}

}  // namespace
}  // namespace vespera
