// Keys as the keyboard BIOS gives them, and the keyboard queue.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/key_table.hpp"
#include "base/keys.hpp"

namespace vespera {
namespace {

// These tests follow a key press on its way into the program: a PhysicalKey (scan code plus a grey
// flag) and the Modifiers go through translate_key, and key_string turns the resulting code into
// the KeyString a poll would see. The table tests check that key_named and key_at_usage find the
// same physical key, and that no key able to queue something lacks a row. The last test covers
// KeyQueue by itself. No state is shared between the tests.
TEST(TranslateKey, PcKeyStrings) {
  struct Case {
    const char* what;
    PhysicalKey key;
    Modifiers mods;
    KeyString expected;
  };
  // The positional initialisers set shift, ctrl, alt, caps and num in that order, so reordering
  // the fields of Modifiers would silently change what these rows test.
  const Modifiers none{}, shift{true}, ctrl{false, true}, alt{false, false, true};
  const Modifiers caps{false, false, false, true}, num{false, false, false, false, true};
  // A byte row gives the character itself; an extended row gives a number that is often the scan
  // code, as with F10 (0x44 = 68) and Alt+A (0x1E = 30). Shift, Ctrl and Alt move the function
  // keys to other numbers: F1 goes from 59 to 84, 94 and 104. Ctrl+2 would be character 0, so it
  // appears as extended 3, its scan code.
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
    // The assertion has to come before the dereference, and it leaves the test at the first row
    // without a code.
    ASSERT_TRUE(code.has_value()) << c.what;
    EXPECT_EQ(key_string(*code), c.expected) << c.what;
  }
  // Escape and F1 must compare unequal, which shows that the comparison used in the loop can fail
  // at all.
  EXPECT_NE(KeyString::byte(27), KeyString::extended(59));
}

// Two kinds of nothing are kept apart here: keys for which translate_key returns no code, and a
// code that exists but has an empty string.
TEST(TranslateKey, KeysThatQueueNothing) {
  const Modifiers none{}, ctrl{false, true};
  for (const PhysicalKey k :
       {PhysicalKey{0x2A, false}, PhysicalKey{0x36, false}, PhysicalKey{0x1D, false}, PhysicalKey{0x38, false},
        PhysicalKey{0x3A, false}, PhysicalKey{0x45, false}, PhysicalKey{0x1D, true}}) {
    // The cast prints the scan code as a number, where an eight-bit value would come out as a
    // character.
    EXPECT_FALSE(translate_key(k, none).has_value()) << int(k.scan);
  }
  EXPECT_FALSE(translate_key({0x0D, false}, ctrl).has_value()) << "Ctrl+= is no key";
  // Ctrl+Break leaves an empty entry that polls drop.
  const auto brk = translate_key({0x46, true}, ctrl);
  // Unlike the shift and lock keys above, this one does return a code; only the string made from
  // it is empty.
  ASSERT_TRUE(brk.has_value());
  EXPECT_TRUE(key_string(*brk).empty());
}

// The browser's names of the physical keys, through the same table SDL's scancodes use.
TEST(KeyTable, BrowserCodesGiveThePcKeys) {
  // Each row ties four views of one key together: the browser's name, the USB HID usage id, the PC
  // scan code with its grey flag, and the resulting string.
  struct Case {
    const char* code;
    std::uint16_t usage;
    PhysicalKey key;
    KeyString alone;  // what the key gives with no shift state
  };
  const Case cases[] = {
      {"KeyA", 0x04, {0x1E, false}, KeyString::byte('a')},
      {"KeyZ", 0x1D, {0x2C, false}, KeyString::byte('z')},
      {"Digit1", 0x1E, {0x02, false}, KeyString::byte('1')},
      {"Digit0", 0x27, {0x0B, false}, KeyString::byte('0')},
      {"Escape", 0x29, {scan::escape, false}, KeyString::byte(27)},
      {"Space", 0x2C, {scan::space, false}, KeyString::byte(' ')},
      {"Enter", 0x28, {scan::enter, false}, KeyString::byte(13)},
      {"NumpadEnter", 0x58, {scan::enter, true}, KeyString::byte(13)},
      {"Backquote", 0x35, {0x29, false}, KeyString::byte('`')},
      {"Quote", 0x34, {0x28, false}, KeyString::byte('\'')},
      {"IntlBackslash", 0x64, {0x2B, false}, KeyString::byte('\\')},
      {"F1", 0x3A, {scan::f1, false}, KeyString::extended(59)},
      {"F10", 0x43, {scan::f10, false}, KeyString::extended(68)},
      {"F12", 0x45, {scan::f12, false}, KeyString::extended(134)},
      {"ArrowUp", 0x52, {scan::up, true}, KeyString::extended(72)},
      {"ArrowLeft", 0x50, {scan::left, true}, KeyString::extended(75)},
      {"Delete", 0x4C, {scan::del, true}, KeyString::extended(83)},
      {"Numpad8", 0x60, {0x48, false}, KeyString::extended(72)},
      {"NumpadSubtract", 0x56, {0x4A, false}, KeyString::byte('-')},
      {"NumpadDivide", 0x54, {0x35, true}, KeyString::byte('/')},
      {"Tab", 0x2B, {scan::tab, false}, KeyString::byte(9)},
      {"Backspace", 0x2A, {scan::backspace, false}, KeyString::byte(8)},
  };
  for (const Case& c : cases) {
    const auto by_name = key_named(c.code);
    ASSERT_TRUE(by_name.has_value()) << c.code;
    EXPECT_EQ(*by_name, c.key) << c.code;
    // Both sides are optionals, but by_name is known to hold a key here, so two failed lookups
    // cannot pass as equal.
    EXPECT_EQ(key_at_usage(c.usage), by_name) << c.code << ": the name and the usage id are one key";
    const auto code = translate_key(c.key, {});
    ASSERT_TRUE(code.has_value()) << c.code;
    EXPECT_EQ(key_string(*code), c.alone) << c.code;
  }
  // The lookup is exact: "keya" fails on its case and "KeyA " on the trailing blank. Real browser
  // names without a row, such as MetaLeft, give nothing either.
  for (const char* none : {"", "MetaLeft", "ContextMenu", "PrintScreen", "keya", "KeyA ", "F13", "Unidentified"}) {
    EXPECT_FALSE(key_named(none).has_value()) << '"' << none << '"';
  }
  // The last value, 0x1E0, is 0xE0 (left Ctrl) with a higher bit set, so a lookup that cut the id
  // down to eight bits would wrongly find a key.
  for (const std::uint16_t none : std::initializer_list<std::uint16_t>{0x00, 0x03, 0x46, 0x65, 0xE3, 0xE7, 0x1E0}) {
    EXPECT_FALSE(key_at_usage(none).has_value()) << none;
  }
}

// The check runs both ways: from each row to the lookups, then from each translatable scan code
// back to some row. A new translation therefore needs a table row, and a new row needs an unused
// name and usage id.
TEST(KeyTable, EachPhysicalKeyOnceAndEveryQueuedKeyReachable) {
  std::set<std::uint16_t> usages;
  std::set<std::string> codes;
  for (const KeyTableRow& row : key_table()) {
    // insert reports false in second when the value was already in the set, which is how a
    // duplicate shows up.
    EXPECT_TRUE(usages.insert(row.usage).second) << "usage " << row.usage << " twice";
    EXPECT_TRUE(codes.insert(std::string(row.code)).second) << row.code << " twice";
    EXPECT_EQ(key_named(row.code), row.key) << row.code;
    EXPECT_EQ(key_at_usage(row.usage), row.key) << row.code;
  }
  // Every key that puts something into the queue on its own can be pressed.
  for (std::uint8_t sc = 1; sc < 0x80; ++sc) {
    for (const bool grey : {false, true}) {
      const PhysicalKey key{sc, grey};
      if (key == PhysicalKey{0x4C, true}) continue;  // the keypad's 5 has no grey twin
      // {true} is Shift alone. A key is skipped only when it gives nothing both plain and shifted,
      // as left Shift (0x2A) does, so modifier keys may lack a row without failing here.
      if (!translate_key(key, {}) && !translate_key(key, {true})) continue;
      bool found = false;
      // The rows are searched directly because the two lookup functions go from a name or a usage
      // id to a key, not the other way.
      for (const KeyTableRow& row : key_table()) found = found || row.key == key;
      EXPECT_TRUE(found) << "no physical key for scan code " << int(sc) << (grey ? " (grey)" : "");
    }
  }
}

TEST(KeyQueue, OldestFirstAndFixedSize) {
  KeyQueue q;
  EXPECT_FALSE(q.pop().has_value());
  for (std::uint8_t i = 1; i <= KeyQueue::capacity; ++i) EXPECT_TRUE(q.push({i, 0}));
  // The new key is the one refused; the pops that follow still deliver 1 up to capacity, so
  // nothing already waiting is overwritten.
  EXPECT_FALSE(q.push({99, 0})) << "a full queue loses the key";
  for (std::uint8_t i = 1; i <= KeyQueue::capacity; ++i) EXPECT_EQ(q.pop()->character, i);
  EXPECT_TRUE(q.empty());
  // It wraps.
  for (std::uint8_t round = 0; round < 40; ++round) {
    // At most one entry waits at a time, so these rounds move the queue's position along without
    // ever filling it.
    q.push({round, 1});
    EXPECT_EQ(q.pop()->character, round);
  }
}

}  // namespace
}  // namespace vespera
