// The key names of vespera-render's --key.
#include <gtest/gtest.h>

#include "render/plan.hpp"

namespace vespera {
namespace {

// Each name goes through parse_key, the resulting key is turned into the string a poll would
// return, and that string is compared with the table. Strings that name no key must parse to
// nothing.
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
    // The parsed key's own code wins; only without one are its physical key and modifiers
    // translated.
    const auto code = key->code ? key->code : translate_key(key->key, key->mods);
    EXPECT_EQ(code ? key_string(*code) : KeyString::none(), c.polled) << c.name;
  }
  // These sit just outside the accepted forms: f13 follows f12, #256 is one more than a byte
  // holds, and #1x has a character after its number.
  for (const char* bad : {"escape", "f13", "f0", "#256", "#1x", "", "ab", "\t"}) {
    EXPECT_FALSE(parse_key(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vespera
